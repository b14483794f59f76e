#pragma once

#include "model/graphemes.h"

#include <QString>

// Character counts and cuts (graphemeCount, firstGraphemes) as a reader sees
// them: one character is one extended grapheme cluster, never a UTF-16 unit or
// a code point.

// The text, or, when it has more than `limit` characters, its first `limit`
// characters followed by "...".
QString shortenedText(const QString& text, qsizetype limit);

// The text without leading and trailing white space and line breaks.
QString trimmedText(const QString& text);
