#include "model/codepointorder.h"

#include <algorithm>

namespace {

// UTF-16 order differs from code point order only where surrogates meet the
// units U+E000..U+FFFF, so those two ranges swap places.
int rank(char16_t unit)
{
    if (unit >= 0xD800)
        return unit >= 0xE000 ? unit - 0x800 : unit + 0x2000;
    return unit;
}

} // namespace

int compareByCodePoints(QStringView a, QStringView b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t x = a[i].unicode(), y = b[i].unicode();
        if (x != y)
            return rank(x) < rank(y) ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}
