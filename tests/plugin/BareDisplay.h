#pragma once

// JUCE looks up the window manager's atoms (WM_STATE, _NET_WM_WINDOW_TYPE, ...) once, as it
// starts, and on a bare X server (Xvfb without a window manager) none of them exists: the
// first real window then dies of BadAtom. Making them exist before JUCE starts lets the
// editor tests open real windows there (keyboard focus, the framework's own dialogs). Does
// nothing without an X display, and on other platforms.
void provideWindowManagerAtoms();
