// PDF text extraction opens whatever file a flow points at. Any bytes give
// either an error or a document whose pages, attributes and text can be read
// without a crash (a damaged page may have no text), and no page past the end.
#include "nodes/files/pdftextextracting.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir folder;
    if (!folder.isValid())
        return 0;
    const QString path = folder.filePath(QStringLiteral("input.pdf"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    static const SystemPDFTextExtractor extractor;
    const auto document = extractor.open(path);
    if (!document)
        return 0;
    const qint64 pages = (*document)->pageCount();
    if (pages < 0)
        std::abort();
    (void)(*document)->documentAttributes();
    for (qint64 page = 0; page < std::min<qint64>(pages, 4); ++page)
        (void)(*document)->text(page);
    if ((*document)->text(pages))
        std::abort();
    return 0;
}
