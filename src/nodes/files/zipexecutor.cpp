#include "nodes/files/zipexecutor.h"

#include "model/imagepathresolver.h"
#include "model/safepathresolver.h"
#include "model/templateresolver.h"
#include "nodes/files/fileexecutorsupport.h"
#include "nodes/files/fileoperations.h"

#include <QFile>

#include <filesystem>

using namespace filenode;

namespace {

NodeOutput zipMissOutput(const Payload& input, const QString& code)
{
    return NodeOutput::payload(input.merging(Payload{
        {QStringLiteral("success"), PayloadValue::boolean(false)},
        {QStringLiteral("error"), PayloadValue::string(code)},
        {QStringLiteral("itemCount"), PayloadValue::number(0)},
        {QStringLiteral("byteCount"), PayloadValue::number(0)},
    }));
}

CompressionLevel levelOf(const std::optional<QString>& text)
{
    if (text == QLatin1String("none"))
        return CompressionLevel::none;
    if (text == QLatin1String("best"))
        return CompressionLevel::best;
    return CompressionLevel::fast;
}

} // namespace

qint64 ZipExecutor::itemCount(const QString& path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path root(QFile::encodeName(path).toStdString());
    const fs::file_status status = fs::symlink_status(root, error);
    if (error || !fs::exists(status))
        return 0;
    if (!fs::is_directory(fs::status(root, error)))
        return 1;
    qint64 count = 0;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        if (it->is_regular_file(error) && !it->is_symlink(error))
            ++count;
    }
    return count;
}

NodeOutput ZipExecutor::execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context)
{
    const QString sourceText = ImagePathResolver::pathFromFileURL(
        ImagePathResolver::resolveImagePath(nodeconfig::text(node.config, QStringLiteral("source")), input)).trimmed();
    if (sourceText.isEmpty())
        return zipMissOutput(input, QStringLiteral("no_input_path"));
    const auto source = SafePathResolver::resolve(sourceText);
    if (!source) {
        refuse(QStringLiteral("This source is in a protected location and can't be zipped directly. If it came from "
                              "a Photo Added node, connect this action to that node's filePath output (a temporary "
                              "working copy)."));
    }
    const QString sourcePath = *source;
    if (!fileops::exists(sourcePath))
        return zipMissOutput(input, QStringLiteral("source_not_found"));

    const QString destinationTemplate = nodeconfig::text(node.config, QStringLiteral("destination")).value_or(QString());
    const QString destinationText = destinationTemplate.isEmpty()
                                        ? childPath(parentPath(sourcePath), lastPathComponent(sourcePath) + QStringLiteral(".zip"))
                                        : resolveTemplate(destinationTemplate, input);
    if (SafePathResolver::normalizedPath(destinationText).isEmpty())
        refuse(QStringLiteral("Refused unsafe archive destination: no archive path"));
    const auto destination = SafePathResolver::resolve(destinationText);
    if (!destination)
        refuse(QStringLiteral("Refused unsafe archive destination: ") + destination.error().description());
    QString archivePath = *destination;
    // A destination written as a folder ("archives/") takes the archive
    // under the source's name, as with no destination at all.
    if (namesFolder(destinationText))
        archivePath = childPath(archivePath, lastPathComponent(sourcePath) + QStringLiteral(".zip"));
    // The archive must not replace a folder, nor the source, nor land inside
    // the source it is being made from.
    if (SafePathResolver::isAtOrInside(archivePath, sourcePath))
        refuse(QStringLiteral("Refused archive destination: ") + archivePath
               + (archivePath == sourcePath ? QStringLiteral(" is the source itself") : QStringLiteral(" lies inside the source")));
    if (fileops::isFolder(archivePath))
        refuse(QStringLiteral("Refused archive destination: ") + archivePath + QStringLiteral(" is a folder"));

    QString mode = nodeconfig::text(node.config, QStringLiteral("onExisting")).value_or(QString());
    if (mode.isEmpty())
        mode = nodeconfig::flag(node.config, QStringLiteral("overwrite")) == false ? QStringLiteral("suffix") : QStringLiteral("overwrite");
    const bool createDirectories = nodeconfig::flag(node.config, QStringLiteral("createDirectories")).value_or(true);
    const CompressionLevel level = levelOf(nodeconfig::text(node.config, QStringLiteral("compressionLevel")));

    const QStringList madeFolders
        = createDirectories ? fileops::orThrow(fileops::makeFolders(parentPath(archivePath))) : QStringList();

    const auto noteHelper = [&](const QString& helper) { recordHelpers(m_suppressor, context, {helper}); };
    if (mode == QLatin1String("append")) {
        m_runner->appendToZip(sourcePath, archivePath, level);
    } else {
        const QString draft = fileops::helperPathBeside(archivePath, QStringLiteral("zip"));
        noteHelper(draft);
        try {
            m_runner->zip(sourcePath, draft, level);
        } catch (...) {
            (void)fileops::removeItem(draft);
            throw;
        }
        const auto collision = mode == QLatin1String("overwrite") ? fileops::Collision::Replace : fileops::Collision::Number;
        auto placed = fileops::placeItem(draft, archivePath, collision, noteHelper);
        if (!placed)
            (void)fileops::removeItem(draft);
        archivePath = fileops::orThrow(std::move(placed));
    }

    recordChanges(m_suppressor, context, madeFolders + QStringList{archivePath});
    return NodeOutput::payload(input.merging(Payload{
        {QStringLiteral("archivePath"), PayloadValue::file(archivePath)},
        {QStringLiteral("filePath"), PayloadValue::file(archivePath)},
        {QStringLiteral("fileName"), PayloadValue::string(lastPathComponent(archivePath))},
        {QStringLiteral("itemCount"), PayloadValue::number(double(itemCount(sourcePath)))},
        {QStringLiteral("byteCount"), PayloadValue::number(double(fileops::fileSize(archivePath).value_or(0)))},
        {QStringLiteral("success"), PayloadValue::boolean(true)},
    }));
}
