// Image metadata is read from whatever file a flow points at. Any bytes give
// either an error or a map of the known tags, with no crash and nothing
// decoded beyond the metadata.
#include "nodes/files/exifextracting.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const SystemEXIFExtractor extractor;
    const auto properties
        = extractor.extractProperties(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!properties)
        return 0;
    // Coordinates are unsigned degrees with their reference letters.
    for (const char* key : {"GPSLatitude", "GPSLongitude"}) {
        const QVariant value = properties->value(QString::fromLatin1(key));
        if (value.isValid() && value.toDouble() < 0)
            std::abort();
    }
    return 0;
}
