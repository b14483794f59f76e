#include "catalog/unicodescalarorder.h"

#include <QStringDecoder>

namespace {

// The scalar starting at index i (a lone surrogate counts as itself).
char32_t scalarAt(QStringView text, qsizetype& i)
{
    const char16_t unit = text[i].unicode();
    if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
        const char32_t scalar = QChar::surrogateToUcs4(unit, text[i + 1].unicode());
        i += 2;
        return scalar;
    }
    ++i;
    return unit;
}

} // namespace

int compareByUnicodeScalars(QStringView a, QStringView b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        const char32_t x = scalarAt(a, i);
        const char32_t y = scalarAt(b, j);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (i < a.size())
        return 1;
    if (j < b.size())
        return -1;
    return 0;
}
