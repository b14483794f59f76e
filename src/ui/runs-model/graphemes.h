#pragma once

#include <QString>

// User-perceived characters (extended grapheme clusters): "e" with a
// combining accent, or an emoji with a skin-tone modifier, counts as one.
qsizetype graphemeCount(const QString& text);

// The code-unit index just after the first `count` user-perceived
// characters of `text` (its size when it has fewer).
qsizetype graphemePrefixEnd(const QString& text, qsizetype count);

// The code-unit index just after `count` more characters from `from`.
qsizetype graphemeAdvance(const QString& text, qsizetype from, qsizetype count);
