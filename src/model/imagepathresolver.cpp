#include "model/imagepathresolver.h"

#include "model/templateresolver.h"

#include <QFileInfo>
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

QString ImagePathResolver::renderPlaceholders(const QString& text, const Payload& payload)
{
    return renderPayloadPlaceholders(text, payload);
}

QString ImagePathResolver::resolveImagePath(const std::optional<QString>& configuredPath,
                                            const Payload& payload)
{
    const QString fallback = textAtPath(payload, QStringLiteral("filePath")).trimmed();
    const QString configured = configuredPath.value_or(QString()).trimmed();
    if (configured.isEmpty())
        return fallback;
    const QString rendered = renderPlaceholders(configured, payload).trimmed();
    if (rendered == configured) {
        // No placeholder: the field may name a payload key that holds the path.
        const QString named = textAtPath(payload, configured).trimmed();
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
