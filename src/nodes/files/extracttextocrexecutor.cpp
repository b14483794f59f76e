#include "nodes/files/extracttextocrexecutor.h"

#include "model/imagepathresolver.h"
#include "nodes/files/fileexecutorsupport.h"

#include <QFile>

using namespace filenode;

namespace {

struct LoadFailure {
    QString error;
    bool transient = false;
};

LoadFailure photoFailure(const PhotoOriginalError& error)
{
    switch (error.kind) {
    case PhotoOriginalError::Kind::notLocallyAvailable:
        return {QStringLiteral("image_unavailable: original not available locally (iCloud)"), true};
    case PhotoOriginalError::Kind::inCloudDownloadFailed:
        return {QStringLiteral("image_unavailable: iCloud download failed"), true};
    case PhotoOriginalError::Kind::other:
        break;
    }
    return {QStringLiteral("image_unavailable: ") + error.message, false};
}

} // namespace

NodeOutput ExtractTextOCRExecutor::execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext&)
{
    const QString outputKey = nodeconfig::text(node.config, QStringLiteral("outputKey")).value_or(QStringLiteral("extractedText"));
    const RecognitionLevel level =
        nodeconfig::text(node.config, QStringLiteral("recognitionLevel")).value_or(QString()).compare(QLatin1String("fast"), Qt::CaseInsensitive) == 0
            ? RecognitionLevel::fast
            : RecognitionLevel::accurate;
    const bool languageCorrection = nodeconfig::flag(node.config, QStringLiteral("usesLanguageCorrection")).value_or(true);
    const QString resolved = ImagePathResolver::resolveImagePath(nodeconfig::text(node.config, QStringLiteral("imagePath")), input);

    const auto failed = [&](const QString& error, bool transient = false) {
        Payload output{
            {outputKey, PayloadValue::string(QString())},
            {QStringLiteral("success"), PayloadValue::boolean(false)},
            {QStringLiteral("error"), PayloadValue::string(error)},
        };
        if (transient)
            output.data.insert(QStringLiteral("transient"), PayloadValue::boolean(true));
        return NodeOutput::payload(input.merging(output));
    };

    // Asked on every run, whatever the image's source.
    switch (m_permissionProber->status(PermissionKind::photoLibrary)) {
    case PermissionStatus::denied:
        return failed(QStringLiteral("permission_denied: photo_library"));
    case PermissionStatus::limited:
        return failed(QStringLiteral("permission_limited: photo_library requires full access"));
    case PermissionStatus::granted:
    case PermissionStatus::notDetermined:
        break;
    }

    const QString assetIdentifier = textAtPath(input, QStringLiteral("assetIdentifier"));
    std::optional<QByteArray> bytes;
    std::optional<QString> fileError;
    const QString path = ImagePathResolver::pathFromFileURL(resolved);
    if (!path.isEmpty()) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            bytes = file.readAll();
            if (file.error() != QFileDevice::NoError)
                bytes.reset();
        }
        if (!bytes) {
            fileError = ImageReadError{ImageReadError::Kind::localFileUnreadable, path, file.errorString()}.description();
            if (assetIdentifier.isEmpty())
                return failed(*fileError);
        }
    }
    if (!bytes) {
        if (assetIdentifier.isEmpty() || !m_originalLoader) {
            const LoadFailure failure = photoFailure({PhotoOriginalError::Kind::notLocallyAvailable, {}});
            return failed(failure.error, failure.transient);
        }
        auto loaded = m_originalLoader->loadOriginalImageData(assetIdentifier);
        if (!loaded) {
            const LoadFailure failure = photoFailure(loaded.error());
            return failed(failure.error, failure.transient);
        }
        bytes = std::move(*loaded);
    }

    const auto result = m_ocrService->recognizeText(*bytes, level, languageCorrection);
    if (!result)
        return failed(QStringLiteral("ocr_failed: ") + result.error().text());
    return NodeOutput::payload(input.merging(Payload{
        {outputKey, PayloadValue::string(result->text)},
        {QStringLiteral("ocrConfidence"), PayloadValue::number(result->confidence)},
        {QStringLiteral("ocrLineCount"), PayloadValue::number(double(result->lineCount))},
        {QStringLiteral("success"), PayloadValue::boolean(true)},
    }));
}
