#include "platform/imagedata.h"

#include "platform/heifimage.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeDatabase>

const QSet<QString>& ImageData::passthroughTypeIdentifiers()
{
    static const QSet<QString> types = {
        QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("webp"), QStringLiteral("gif"),
    };
    return types;
}

std::optional<QString> ImageData::mimeType(const QString& typeIdentifier)
{
    if (typeIdentifier.isEmpty())
        return std::nullopt;
    const QMimeType type = QMimeDatabase().mimeTypeForFile(QStringLiteral("image.") + typeIdentifier,
                                                           QMimeDatabase::MatchExtension);
    if (type.isValid() && !type.isDefault())
        return type.name();
    if (typeIdentifier == QLatin1String("jpeg") || typeIdentifier == QLatin1String("jpg"))
        return QStringLiteral("image/jpeg");
    if (typeIdentifier == QLatin1String("png") || typeIdentifier == QLatin1String("webp")
        || typeIdentifier == QLatin1String("gif")) {
        return QStringLiteral("image/") + typeIdentifier;
    }
    return std::nullopt;
}

std::optional<QString> ImageData::typeIdentifier(const QByteArray& data)
{
    if (data.isEmpty())
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = QImageReader::imageFormat(&buffer);
    if (!format.isEmpty())
        return QString::fromLatin1(format).toLower();
    return HeifImage::typeIdentifier(data);
}

std::optional<QByteArray> ImageData::jpegData(const QByteArray& imageData)
{
    QBuffer input;
    input.setData(imageData);
    input.open(QIODevice::ReadOnly);
    QImageReader reader(&input);
    // The picture as a person sees it: a rotation recorded in the metadata is
    // applied, since the re-encoded file keeps no metadata.
    reader.setAutoTransform(true);
    QImage image;
    if (!reader.read(&image) || image.isNull()) {
        const std::optional<QImage> heif = HeifImage::decodePrimary(imageData);
        if (!heif)
            return std::nullopt;
        image = *heif;
    }

    QByteArray jpeg;
    QBuffer output(&jpeg);
    output.open(QIODevice::WriteOnly);
    QImageWriter writer(&output, "jpeg");
    writer.setQuality(85);
    if (!writer.write(image))
        return std::nullopt;
    return jpeg;
}

ImageData::VisionImage ImageData::visionImage(const QByteArray& data,
                                                              const QString& guessedMediaType)
{
    const std::optional<QString> type = typeIdentifier(data);
    if (!type)
        return {data, guessedMediaType};
    if (passthroughTypeIdentifiers().contains(*type))
        return {data, mimeType(*type).value_or(guessedMediaType)};
    if (const std::optional<QByteArray> jpeg = jpegData(data))
        return {*jpeg, QStringLiteral("image/jpeg")};
    return {data, guessedMediaType};
}
