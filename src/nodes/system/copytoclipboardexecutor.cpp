#include "nodes/system/copytoclipboardexecutor.h"

#include "model/whilecondition.h"
#include "nodes/system/systemactionsupport.h"

#include <QFileInfo>
#include <QImageReader>

namespace {

// The node's own filler: "payload" is an ordinary first key here.
QString filled(const QString& text, const Payload& payload)
{
    return WhileCondition::renderPlaceholders(text, payload).trimmed();
}

std::optional<QString> payloadText(const Payload& payload, const QString& key)
{
    const std::optional<PayloadValue> value = payload.valueAtPath(key);
    return value ? value->stringValue() : std::nullopt;
}

} // namespace

bool CopyToClipboardExecutor::isImageExtension(const QString& extension)
{
    static const QSet<QString> extensions { "png", "jpg", "jpeg", "gif", "tiff", "tif", "bmp", "heic", "heif", "webp" };
    return extensions.contains(extension);
}

CopyToClipboardExecutor::Result CopyToClipboardExecutor::copyText(const QString& text)
{
    // Nothing to write leaves the clipboard as it was.
    if (text.isEmpty())
        return { false, QStringLiteral("text") };
    return { m_clipboard->writeText(text), QStringLiteral("text") };
}

CopyToClipboardExecutor::Result CopyToClipboardExecutor::copyFile(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return { false, QStringLiteral("file") };
    if (isImageExtension(info.suffix().toLower())) {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        const QImage image = reader.read();
        if (image.isNull())
            return { false, QStringLiteral("image") };
        return { m_clipboard->writeImage(image), QStringLiteral("image") };
    }
    return { m_clipboard->writeFile(info.absoluteFilePath()), QStringLiteral("file") };
}

NodeOutput CopyToClipboardExecutor::execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext&)
{
    const QString mode = nodeconfig::text(node.config, QStringLiteral("mode")).value_or(QStringLiteral("auto"));
    Result result;
    if (mode == u"text") {
        result = copyText(filled(nodeconfig::text(node.config, QStringLiteral("text")).value_or(QString()), input));
    } else if (mode == u"file") {
        result = copyFile(
            filled(nodeconfig::text(node.config, QStringLiteral("filePath")).value_or(QStringLiteral("{{filePath}}")), input));
    } else if (const auto path = payloadText(input, QStringLiteral("filePath")); path && QFileInfo::exists(*path)) {
        result = copyFile(*path);
    } else if (const auto text = payloadText(input, QStringLiteral("text")); text && !text->isEmpty()) {
        result = copyText(*text);
    } else if (input.isEmpty()) {
        result = copyText(QStringLiteral("(empty)"));
    } else {
        result = copyText(input.keyValueLines().join(QStringLiteral(", ")));
    }
    return NodeOutput::payload(input.merging(Payload {
        { QStringLiteral("copied"), PayloadValue::boolean(result.copied) },
        { QStringLiteral("contentType"), PayloadValue::string(result.contentType) },
    }));
}
