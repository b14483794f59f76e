#include "nodes/files/movefileexecutor.h"

#include "model/templateresolver.h"
#include "nodes/files/fileexecutorsupport.h"
#include "nodes/files/fileoperations.h"

using namespace filenode;

QString MoveFileExecutor::uniqueDestinationPath(const QString& path)
{
    return fileops::uniqueNumberedPath(path);
}

NodeOutput MoveFileExecutor::execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context)
{
    const QString sourceText = textAtPath(input, QStringLiteral("filePath"));
    if (sourceText.isEmpty())
        refuse(QStringLiteral("No source file path in payload (expected 'filePath')"));
    const auto source = SafePathResolver::resolveItem(sourceText);
    if (!source) {
        refuse(QStringLiteral("This source is in a protected location and can't be used directly. If it came from "
                              "a Photo Added node, connect this action to that node's filePath output (a temporary "
                              "working copy you can move)."));
    }
    const QString sourcePath = source->itemPath;

    if (!waitForItem(sourcePath, kSettleWaits, m_retryDelay, context)) {
        return NodeOutput::payload(input.merging(Payload{
            {QStringLiteral("moved"), PayloadValue::boolean(false)},
            {QStringLiteral("note"), PayloadValue::string(QStringLiteral("Source file no longer exists at ") + sourcePath
                                                          + QStringLiteral("; treating as no-op (file was likely "
                                                                           "already moved or deleted)."))},
            {QStringLiteral("sourcePath"), PayloadValue::string(sourcePath)},
        }));
    }

    const QString destinationTemplate = nodeconfig::text(node.config, QStringLiteral("destination")).value_or(QString());
    if (destinationTemplate.isEmpty())
        refuse(QStringLiteral("No destination path configured"));
    // A destination whose placeholders all came out empty would otherwise be
    // taken relative to the process's working folder.
    const QString destinationText = resolveTemplate(destinationTemplate, input);
    if (SafePathResolver::normalizedPath(destinationText).isEmpty())
        refuse(QStringLiteral("No destination path configured"));
    const auto refusedDestination = [](const SafePathError& error) {
        refuse(QStringLiteral("Refused unsafe move destination: ") + error.description());
    };
    const auto destination = SafePathResolver::resolveItem(destinationText);
    if (!destination)
        refusedDestination(destination.error());

    const bool copy = nodeconfig::text(node.config, QStringLiteral("mode")) == QStringLiteral("copy");
    const bool overwrite = nodeconfig::flag(node.config, QStringLiteral("overwrite")).value_or(true);
    const bool createDirectories = nodeconfig::flag(node.config, QStringLiteral("createDirectories")).value_or(true);

    // A destination written as a folder ("sorted/") is one, made when
    // missing: taken for a file, every move would land on the same name.
    QString destinationPath = destination->itemPath;
    if (namesFolder(destinationText) || fileops::isFolder(destination->targetPath)) {
        const auto inFolder = SafePathResolver::resolveItem(
            childPath(destination->targetPath, lastPathComponent(sourcePath)));
        if (!inFolder)
            refusedDestination(inFolder.error());
        destinationPath = inFolder->itemPath;
    }

    const auto result = [&](bool moved, const QString& at, std::optional<qint64> size) {
        Payload output{
            {QStringLiteral("moved"), PayloadValue::boolean(moved)},
            {QStringLiteral("sourcePath"), PayloadValue::string(sourcePath)},
            {QStringLiteral("destPath"), PayloadValue::file(at)},
            {QStringLiteral("filePath"), PayloadValue::file(at)},
            {QStringLiteral("fileName"), PayloadValue::string(lastPathComponent(at))},
            {QStringLiteral("fileSize"), PayloadValue::number(double(size.value_or(0)))},
        };
        if (!moved) {
            output.data.insert(QStringLiteral("note"),
                               PayloadValue::string(QStringLiteral("Source is already at the destination; nothing to do.")));
        }
        return NodeOutput::payload(input.merging(output));
    };

    if (canonicalPath(sourcePath) == canonicalPath(destinationPath))
        return result(false, destinationPath, fileops::itemSize(sourcePath));

    // The folders made here are the operation's own changes too: made inside
    // a watched folder, their events must not fire the flow.
    const QStringList madeFolders
        = createDirectories ? fileops::orThrow(fileops::makeFolders(parentPath(destinationPath))) : QStringList();

    const auto collision = overwrite ? fileops::Collision::Replace : fileops::Collision::Number;
    const auto noteHelper = [&](const QString& helper) { recordHelpers(m_suppressor, context, {helper}); };
    const QString finalPath = fileops::orThrow(copy ? fileops::copyItem(sourcePath, destinationPath, collision, noteHelper)
                                                    : fileops::moveItem(sourcePath, destinationPath, collision, noteHelper));

    recordChanges(m_suppressor, context,
                  madeFolders + (copy ? QStringList{finalPath} : QStringList{sourcePath, finalPath}));
    return result(true, finalPath, fileops::itemSize(finalPath));
}
