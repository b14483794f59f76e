#include "model/imagepathresolver.h"

#include "model/heifimage.h"
#include "model/templateresolver.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QStringDecoder>
#include <QUrl>

#include <cctype>

namespace {

// Percent-decodes text whose escapes must form valid UTF-8; none otherwise.
std::optional<QString> percentDecoded(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray bytes;
    bytes.reserve(utf8.size());
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        if (utf8.at(i) != '%') {
            bytes.append(utf8.at(i));
            continue;
        }
        if (i + 2 >= utf8.size())
            return std::nullopt;
        const int high = QByteArrayView("0123456789abcdef").indexOf(char(std::tolower(static_cast<unsigned char>(utf8.at(i + 1)))));
        const int low = QByteArrayView("0123456789abcdef").indexOf(char(std::tolower(static_cast<unsigned char>(utf8.at(i + 2)))));
        if (high < 0 || low < 0)
            return std::nullopt;
        const int value = high * 16 + low;
        bytes.append(char(value));
        i += 2;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return decoded;
}

bool holdsLineBreak(const QString& text)
{
    for (QChar c : text) {
        switch (c.unicode()) {
        case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x85: case 0x2028: case 0x2029:
            return true;
        default:
            break;
        }
    }
    return false;
}

// The text of a payload entry found by path; empty when it has none.
QString valueText(const Payload& payload, const QString& path)
{
    const std::optional<PayloadValue> value = payload.valueAtPath(path);
    if (!value)
        return {};
    return value->stringValue().value_or(QString());
}

} // namespace

QString ImageReadError::description() const
{
    switch (kind) {
    case Kind::localFileUnreadable:
        return QStringLiteral("file_unreadable: %1 (%2)").arg(path, reason);
    case Kind::empty:
        return QStringLiteral("image_unavailable: no image path configured");
    }
    return {};
}

const QSet<QString>& ImagePathResolver::passthroughTypeIdentifiers()
{
    static const QSet<QString> types = {
        QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("webp"), QStringLiteral("gif"),
    };
    return types;
}

QString ImagePathResolver::renderPlaceholders(const QString& text, const Payload& payload)
{
    return replacePlaceholders(text, placeholderRegularExpression(), [&](QStringView inner) {
        return valueText(payload, trimmedPlaceholderPath(inner));
    });
}

QString ImagePathResolver::resolveImagePath(const std::optional<QString>& configuredPath,
                                            const Payload& payload)
{
    const QString fallback = valueText(payload, QStringLiteral("filePath")).trimmed();
    const QString configured = configuredPath.value_or(QString()).trimmed();
    if (configured.isEmpty())
        return fallback;
    const QString rendered = renderPlaceholders(configured, payload).trimmed();
    if (rendered == configured) {
        // No placeholder: the field may name a payload key that holds the path.
        const QString named = valueText(payload, configured).trimmed();
        if (!named.isEmpty())
            return isImplausiblePath(named) ? fallback : named;
    }
    return isImplausiblePath(rendered) ? fallback : rendered;
}

QString ImagePathResolver::pathFromFileURL(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (!trimmed.startsWith(QLatin1String("file:")))
        return trimmed;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (url.isValid() && url.scheme() == QLatin1String("file"))
        return url.path(QUrl::FullyDecoded);
    const QString rest = trimmed.mid(trimmed.startsWith(QLatin1String("file://")) ? 7 : 5);
    return percentDecoded(rest).value_or(rest);
}

bool ImagePathResolver::isImplausiblePath(const QString& candidate)
{
    if (candidate.isEmpty())
        return false;
    if (QFileInfo::exists(pathFromFileURL(candidate)))
        return false;
    if (holdsLineBreak(candidate))
        return true;
    if (candidate.toUtf8().size() > 1024)
        return true;
    if (candidate.contains(QLatin1Char('/')))
        return false;
    return QFileInfo(candidate).suffix().isEmpty();
}

std::optional<QString> ImagePathResolver::mimeType(const QString& typeIdentifier)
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

std::optional<QString> ImagePathResolver::typeIdentifier(const QByteArray& data)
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

std::optional<QByteArray> ImagePathResolver::jpegData(const QByteArray& imageData)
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

ImagePathResolver::VisionImage ImagePathResolver::visionImage(const QByteArray& data,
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
