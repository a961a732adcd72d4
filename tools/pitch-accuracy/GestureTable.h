#pragma once

// The accuracy tool's table of two-note gestures (leaps up and down, legato, glided or
// after a gap; testing/GestureVoices.h) and of the fixture recordings in testing/data.
// perCase: a line for every case under its group's row (octave-off marks of each note
// and share within 5 c at retune 0 ms, chromatic).
void printGestureTable (bool perCase = false);
