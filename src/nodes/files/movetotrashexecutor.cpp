#include "nodes/files/movetotrashexecutor.h"

#include "nodes/files/fileexecutorsupport.h"
#include "nodes/files/fileoperations.h"
#include "platform/wallclock.h"

#include <QFile>
#include <QStandardPaths>

using namespace filenode;

NodeOutput MoveToTrashExecutor::execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context)
{
    const auto item = SafePathResolver::resolveItem(configuredOrPayloadPath(node, input));
    if (!item)
        refuse(QStringLiteral("Refused unsafe trash path: ") + item.error().description());
    const QString path = item->itemPath;

    if (!waitForItem(path, kSettleWaits, kSettleDelaySeconds, context))
        refuse(QStringLiteral("Source does not exist: ") + path);

    const bool dryRun = nodeconfig::flag(node.config, QStringLiteral("dryRun")).value_or(false);
    const bool permanent = nodeconfig::flag(node.config, QStringLiteral("permanent")).value_or(false);
    Payload output{
        {QStringLiteral("originalPath"), PayloadValue::string(path)},
        {QStringLiteral("trashedPath"), PayloadValue::string(QString())},
        {QStringLiteral("success"), PayloadValue::boolean(true)},
        {QStringLiteral("permanent"), PayloadValue::boolean(permanent)},
    };
    if (dryRun) {
        output.data.insert(QStringLiteral("dryRun"), PayloadValue::boolean(true));
        return NodeOutput::payload(input.merging(output));
    }

    if (permanent) {
        if (auto removed = fileops::removeItem(path); !removed)
            refuse(QStringLiteral("Failed to permanently delete: ") + removed.error().message);
        recordChanges(m_suppressor, context, {path});
        return NodeOutput::payload(input.merging(output));
    }

    QString trashedPath;
    if (fileops::isLink(path)) {
        // The toolkit's trash judges a link by its target: a link whose
        // target is gone "does not exist", and one leading to another file
        // system would go to that one's trash. A link goes to the home trash
        // as itself.
        auto trashed = fileops::trashLink(
            path, QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash"),
            context.clock().now());
        if (!trashed)
            refuse(QStringLiteral("Failed to move to trash: ") + trashed.error().message);
        trashedPath = *trashed;
    } else {
        QFile file(path);
        if (!file.moveToTrash())
            refuse(QStringLiteral("Failed to move to trash: ") + file.errorString());
        // After the move the file object names the item's place in the trash.
        trashedPath = file.fileName() != path ? file.fileName() : QString();
    }
    recordChanges(m_suppressor, context, trashedPath.isEmpty() ? QStringList{path} : QStringList{path, trashedPath});
    output.data.insert(QStringLiteral("trashedPath"), PayloadValue::string(trashedPath));
    return NodeOutput::payload(input.merging(output));
}
