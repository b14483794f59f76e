// The PDF node's page range comes from the flow's settings or a payload. Any
// text and page count must give either an error or a list of distinct pages
// inside the document, and blank text every page in order.
#include "nodes/files/pagerangeparser.h"

#include <QSet>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // The first two bytes choose the page count (0 … 65535).
    const qint64 pageCount = (qint64(data[0]) << 8) | data[1];
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    const auto pages = PageRangeParser::parse(text, pageCount);
    if (!pages)
        return 0;
    QSet<qint64> seen;
    for (const qint64 page : *pages) {
        if (page < 0 || page >= pageCount || seen.contains(page))
            std::abort();
        seen.insert(page);
    }
    if (text.trimmed().isEmpty()) {
        if (pages->size() != pageCount)
            std::abort();
        for (qint64 i = 0; i < pages->size(); ++i) {
            if ((*pages)[i] != i)
                std::abort();
        }
    }
    return 0;
}
