#include "ai/promptimages.h"

#include "engine/aiexecutionerror.h"
#include "model/safepathresolver.h"
#include "model/templateresolver.h"
#include "platform/imagedata.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

// The part after the last "." of the last path component; empty without one.
QString pathExtension(const QString& path)
{
    const QString component = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = component.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : component.mid(dot + 1);
}

// Extensions that make the payload's "filePath" look like a picture.
const QSet<QString>& imageFileExtensions()
{
    static const QSet<QString> extensions = {
        QStringLiteral("png"),  QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("heic"),
        QStringLiteral("heif"), QStringLiteral("gif"), QStringLiteral("webp"), QStringLiteral("tiff"),
        QStringLiteral("tif"),  QStringLiteral("bmp"),
    };
    return extensions;
}

QString resolvedImagePath(const QString& text, const Payload& payload)
{
    return ImagePathResolver::pathFromFileURL(ImagePathResolver::resolveImagePath(text, payload));
}

} // namespace

const QString kNoImageNotice = QStringLiteral(
    "No image sent \u2014 the Image field is empty. To have a vision model see {{filePath}}, pick it in the Image field.");

std::optional<QString> imageFieldVariableName(const std::optional<QString>& field)
{
    const QString text = field.value_or(QString()).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    if (text.size() >= 4 && text.startsWith(QLatin1String("{{")) && text.endsWith(QLatin1String("}}"))) {
        const QString inner = trimmedPlaceholderPath(QStringView(text).mid(2, text.size() - 4));
        if (inner.isEmpty() || inner.contains(QLatin1String("{{")))
            return std::nullopt;
        return inner;
    }
    if (text.contains(QLatin1String("{{")) || text.contains(QLatin1Char('/')) || !pathExtension(text).isEmpty())
        return std::nullopt;
    return text;
}

QStringList imagePaths(const std::optional<QString>& imagePath, const Payload& payload)
{
    const QString field = imagePath.value_or(QString());
    if (field.trimmed().isEmpty())
        return {};
    if (const std::optional<QString> name = imageFieldVariableName(field)) {
        const PayloadValue* named = payload.data.lookup(*name);
        if (named && named->type() == PayloadValue::Type::Array) {
            QStringList paths;
            for (const PayloadValue& element : named->arrayData()) {
                const QString path = resolvedImagePath(element.stringValue().value_or(QString()), payload);
                if (!path.isEmpty())
                    paths << path;
            }
            return paths;
        }
    }
    const QString path = resolvedImagePath(field, payload);
    return path.isEmpty() ? QStringList() : QStringList { path };
}

AIImage loadPromptImage(const QString& path)
{
    const QString converted = ImagePathResolver::pathFromFileURL(path);
    if (converted.isEmpty())
        throw ImageReadFailure(ImageReadError { ImageReadError::Kind::empty, {}, {} });
    const auto unreadable = [&](const QString& reason) {
        return ImageReadFailure(ImageReadError { ImageReadError::Kind::localFileUnreadable, converted, reason });
    };

    // The path may come from outside (a webhook, an assistant's call), and the
    // bytes may go to a hosted provider: credentials and system files are
    // never read, also not through a link.
    const std::expected<QString, SafePathError> resolved = SafePathResolver::resolve(converted);
    if (!resolved)
        throw unreadable(resolved.error().description());
    const QFileInfo info(*resolved);
    // Opening a pipe or a device could block the run for good.
    if (info.exists() && !info.isFile())
        throw unreadable(QStringLiteral("not a regular file"));
    QFile file(*resolved);
    if (!file.open(QIODevice::ReadOnly))
        throw unreadable(file.errorString());
    if (file.size() > kMaxPromptImageBytes)
        throw AIExecutionError::imageTooLarge(file.size(), kMaxPromptImageBytes);
    const QByteArray data = file.read(kMaxPromptImageBytes + 1);
    if (data.size() > kMaxPromptImageBytes)
        throw AIExecutionError::imageTooLarge(qMax<qint64>(file.size(), data.size()), kMaxPromptImageBytes);
    if (file.error() != QFileDevice::NoError)
        throw unreadable(file.errorString());
    // Bytes the image readers cannot identify are not sent as they are.
    if (!ImageData::typeIdentifier(data))
        throw unreadable(QStringLiteral("not an image"));

    const QString fallback = pathExtension(converted).toLower() == QLatin1String("png") ? QStringLiteral("image/png")
                                                                                        : QStringLiteral("image/jpeg");
    const ImageData::VisionImage image = ImageData::visionImage(data, fallback);
    return AIImage { image.data, image.mediaType };
}

QString imageCapNotice(qsizetype total)
{
    const qsizetype extra = total - kMaxPromptImages;
    return QStringLiteral("Capped vision images to %1 (had %2); %3 extra page%4 were not sent.")
        .arg(kMaxPromptImages)
        .arg(total)
        .arg(extra)
        .arg(extra == 1 ? QString() : QStringLiteral("s"));
}

bool noImageNoticeApplies(const std::optional<QString>& imagePath, const Payload& payload)
{
    if (!imagePath.value_or(QString()).trimmed().isEmpty())
        return false;
    const std::optional<PayloadValue> filePath = payload.valueAtPath(QStringLiteral("filePath"));
    if (!filePath)
        return false;
    const std::optional<QString> text = filePath->stringValue();
    return text && imageFileExtensions().contains(pathExtension(*text).toLower());
}

std::optional<ImagePrivacyHint> imagePrivacyHint(bool hasImage, const std::optional<AIProviderConfig>& provider)
{
    if (!hasImage)
        return std::nullopt;
    if (!provider)
        return ImagePrivacyHint { false, QStringLiteral("Sends your image to the configured provider.") };
    if (provider->isLocal())
        return ImagePrivacyHint { true, QStringLiteral("Runs on-device (image stays local).") };
    if (provider->isOnLocalNetwork())
        return ImagePrivacyHint { false, QStringLiteral("Sends your image to %1 on your local network.").arg(provider->name) };
    return ImagePrivacyHint { false, QStringLiteral("Sends your image to %1.").arg(provider->name) };
}
