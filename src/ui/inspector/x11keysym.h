#pragma once

#include <QtGlobal>

// The keysym an X keycode gives without any modifier (level 0 of the first
// group) in the current layout; 0 without an X display or for a code that
// has none. Kept apart: Xlib's macros clash with Qt's names.
quint32 levelZeroKeySym(quint32 keycode);
