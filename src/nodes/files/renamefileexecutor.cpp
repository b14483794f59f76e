#include "nodes/files/renamefileexecutor.h"

#include "platform/wallclock.h"
#include "model/templateresolver.h"
#include "nodes/files/fileexecutorsupport.h"
#include "nodes/files/fileoperations.h"
#include "nodes/files/renameoperation.h"

using namespace filenode;

NodeOutput RenameFileExecutor::execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context)
{
    const QString sourceText = textAtPath(input, QStringLiteral("filePath"));
    if (sourceText.isEmpty())
        refuse(QStringLiteral("No source file path in payload (expected 'filePath')"));
    const auto source = SafePathResolver::resolveItem(sourceText);
    if (!source) {
        refuse(QStringLiteral("This source is in a protected location and can't be renamed directly. If it came "
                              "from a Photo Added node, connect this action to that node's filePath output (a "
                              "temporary working copy you can rename)."));
    }
    const QString sourcePath = source->itemPath;

    if (!waitForItem(sourcePath, kSettleWaits, m_retryDelay, context)) {
        return NodeOutput::payload(input.merging(Payload{
            {QStringLiteral("renamed"), PayloadValue::boolean(false)},
            {QStringLiteral("note"), PayloadValue::string(QStringLiteral("Source file no longer exists at ") + sourcePath
                                                          + QStringLiteral("; treating as no-op (file was likely "
                                                                           "already moved or deleted)."))},
            {QStringLiteral("sourcePath"), PayloadValue::string(sourcePath)},
        }));
    }

    QString candidate = SafePathResolver::normalizedPath(
        resolveTemplate(nodeconfig::text(node.config, QStringLiteral("newName")).value_or(QString()), input));

    const QList<RenameOperation> steps = RenameOperation::operations(node.config.value(QStringLiteral("operations")));
    if (!steps.isEmpty()) {
        QString start = lastPathComponent(candidate);
        if (start.trimmed().isEmpty())
            start = lastPathComponent(sourcePath);
        const fileops::ItemDates dates = fileops::itemDates(sourcePath);
        RenameContext renameContext;
        renameContext.now = context.clock().now();
        renameContext.fileCreated = dates.created;
        renameContext.fileModified = dates.modified;
        renameContext.parentFolderName = lastPathComponent(parentPath(sourcePath));
        renameContext.payload = input;
        renameContext.preserveUnresolvedTokens = false;
        const RenamePipelineResult result = RenameOperation::apply(steps, start, renameContext);
        if (!result.outcome)
            refuse(result.outcome.error().errorDescription());
        candidate = *result.outcome;
    }

    const QString name = SafePathResolver::sanitizedFileName(lastPathComponent(candidate));
    if (name.isEmpty() || name == QLatin1String("/") || name == QLatin1String("."))
        refuse(QStringLiteral("No new file name configured"));
    if (!steps.isEmpty() && name.startsWith(QLatin1Char('.')) && !lastPathComponent(sourcePath).startsWith(QLatin1Char('.'))) {
        refuse(QStringLiteral("Rename operations produced \"") + name
               + QStringLiteral("\" — a name starting with a dot is hidden in the file manager. Adjust the operations so a "
                                "visible base name remains."));
    }

    const auto target = SafePathResolver::resolveItem(childPath(parentPath(sourcePath), name));
    if (!target)
        refuse(QStringLiteral("Refused unsafe rename target: ") + target.error().description());
    const QString destinationPath = target->itemPath;

    if (destinationPath.normalized(QString::NormalizationForm_C) == sourcePath.normalized(QString::NormalizationForm_C)) {
        return NodeOutput::payload(input.merging(Payload{
            {QStringLiteral("renamed"), PayloadValue::boolean(false)},
            {QStringLiteral("note"), PayloadValue::string(QStringLiteral("New name matches the current name; nothing to do."))},
            {QStringLiteral("sourcePath"), PayloadValue::string(sourcePath)},
            {QStringLiteral("destPath"), PayloadValue::file(sourcePath)},
            {QStringLiteral("filePath"), PayloadValue::file(sourcePath)},
            {QStringLiteral("fileName"), PayloadValue::string(name)},
            {QStringLiteral("fileSize"), PayloadValue::number(double(fileops::itemSize(sourcePath).value_or(0)))},
        }));
    }

    const bool overwrite = nodeconfig::flag(node.config, QStringLiteral("overwrite")).value_or(false);
    const auto noteHelper = [&](const QString& helper) { recordHelpers(m_suppressor, context, {helper}); };
    const QString finalPath = fileops::orThrow(fileops::placeItem(
        sourcePath, destinationPath, overwrite ? fileops::Collision::Replace : fileops::Collision::Number, noteHelper));

    recordChanges(m_suppressor, context, {sourcePath, finalPath});
    return NodeOutput::payload(input.merging(Payload{
        {QStringLiteral("renamed"), PayloadValue::boolean(true)},
        {QStringLiteral("sourcePath"), PayloadValue::string(sourcePath)},
        {QStringLiteral("destPath"), PayloadValue::file(finalPath)},
        {QStringLiteral("filePath"), PayloadValue::file(finalPath)},
        {QStringLiteral("fileName"), PayloadValue::string(lastPathComponent(finalPath))},
        {QStringLiteral("fileSize"), PayloadValue::number(double(fileops::itemSize(finalPath).value_or(0)))},
    }));
}
