#pragma once

#include <QString>

// The ASCII letters and digits of a text after full lower-casing, walked by
// user-perceived characters: every run of other characters (blanks,
// punctuation, accented and other non-ASCII letters, a CR LF pair) becomes one
// "_" between kept characters, never at either end. NUL characters are
// dropped without separating when `nulSeparates` is false. May be empty.
QString asciiSlug(const QString& text, bool nulSeparates = true);
