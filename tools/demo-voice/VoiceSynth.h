#pragma once

#include "Phrase.h"

#include <cstdint>
#include <vector>

// A source-filter singing voice: a Rosenberg glottal pulse (its derivative, which
// folds in the radiation at the lips) with vibrato, drift and cycle-to-cycle jitter
// and shimmer, aspiration noise gated by the open phase of the glottis, a cascade
// of five formant resonators gliding between vowels, and a breath before each line.
// Mono, peak-normalised to -3 dBFS.
std::vector<float> singPhrase (const Phrase& phrase, double sampleRate, uint32_t seed = 0x5eed2u);

// The pitch the voice sings at a time (midiCents, A4 = 6900), or 0 in a rest.
double sungPitchAt (const Phrase& phrase, double seconds);
