#include "model/imagepathresolver.h"

#include "model/percentdecoding.h"
#include "model/templateresolver.h"

#include <QFileInfo>
#include <QUrl>


namespace {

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
