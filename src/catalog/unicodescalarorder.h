#pragma once

#include <QStringView>

// Orders two texts by their Unicode scalar values, without locale: capitals
// before small letters. Plain UTF-16 comparison differs above U+FFFF, where
// surrogates would sort below U+E000..U+FFFF. Returns <0, 0 or >0.
int compareByUnicodeScalars(QStringView a, QStringView b);

inline bool lessByUnicodeScalars(QStringView a, QStringView b)
{
    return compareByUnicodeScalars(a, b) < 0;
}
