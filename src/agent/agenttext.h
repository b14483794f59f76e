#pragma once

#include "model/graphemes.h"

#include <QString>

// Character counts (graphemeCount) and cuts as a reader sees them: one
// character is one extended grapheme cluster, never a UTF-16 unit or a code
// point.

// The first `count` characters (all of them when there are fewer; none for a
// count of zero or less).
QString graphemePrefix(const QString& text, qsizetype count);

// The text, or, when it has more than `limit` characters, its first `limit`
// characters followed by "...".
QString shortenedText(const QString& text, qsizetype limit);

// The text without leading and trailing white space and line breaks.
QString trimmedText(const QString& text);
