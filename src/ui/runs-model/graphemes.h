#pragma once

#include <QString>

// User-perceived characters (extended grapheme clusters): "e" with a
// combining accent, or an emoji with a skin-tone modifier, counts as one.
namespace Graphemes {

qsizetype count(const QString& text);

// The code-unit index just after the first `count` user-perceived
// characters of `text` (its size when it has fewer).
qsizetype prefixEnd(const QString& text, qsizetype count);

// The code-unit index just after `count` more characters from `from`.
qsizetype advance(const QString& text, qsizetype from, qsizetype count);

}  // namespace Graphemes
