#include "nodes/files/exifextracting.h"

#include "platform/loadablemodule.h"

std::expected<QVariantMap, EXIFExtractionError> SystemEXIFExtractor::extractProperties(const QByteArray& data) const
{
    static LoadableModule module(QStringLiteral("exif"));
    const auto exif = loadedModule<EXIFModule>(module);
    if (!exif) {
        return std::unexpected(EXIFExtractionError{
            EXIFExtractionError::Kind::other,
            QStringLiteral("The image metadata reader is not available: ") + exif.error()});
    }
    return (*exif)->extractProperties(data, HeifImage::metadata(data));
}
