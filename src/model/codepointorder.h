#pragma once

#include <QStringView>

// Orders two texts by their Unicode code points, without locale: capitals
// before small letters. Plain UTF-16 comparison differs above U+FFFF, where
// surrogates would sort below U+E000..U+FFFF; a surrogate unit (paired or
// not) sorts above every character of the basic plane. Returns <0, 0 or >0.
int compareByCodePoints(QStringView a, QStringView b);

inline bool lessByCodePoints(QStringView a, QStringView b)
{
    return compareByCodePoints(a, b) < 0;
}
