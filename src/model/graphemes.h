#pragma once

#include <QStringView>

// The characters of a text as a reader counts them: one extended grapheme
// cluster each ("e" and a combining accent, a family emoji, CR LF), never a
// UTF-16 unit or a code point.
qsizetype graphemeCount(QStringView text);
