#include "nodes/files/movetotrashexecutor.h"

#include "nodes/files/fileexecutorsupport.h"
#include "nodes/files/fileoperations.h"

#include <QFile>

using namespace filenode;

NodeOutput MoveToTrashExecutor::execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context)
{
    const auto item = SafePathResolver::resolveItem(configuredOrPayloadPath(node, input));
    if (!item)
        refuse(QStringLiteral("Refused unsafe trash path: ") + item.error().description());
    const QString path = item->itemPath;

    if (!waitForItem(path, kSettleWaits, kSettleDelaySeconds, context))
        refuse(QStringLiteral("Source does not exist: ") + path);

    const bool dryRun = configBool(node, QStringLiteral("dryRun")).value_or(false);
    const bool permanent = configBool(node, QStringLiteral("permanent")).value_or(false);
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

    QFile file(path);
    if (!file.moveToTrash())
        refuse(QStringLiteral("Failed to move to trash: ") + file.errorString());
    // After the move the file object names the item's place in the trash.
    const QString trashedPath = file.fileName() != path ? file.fileName() : QString();
    recordChanges(m_suppressor, context, trashedPath.isEmpty() ? QStringList{path} : QStringList{path, trashedPath});
    output.data.insert(QStringLiteral("trashedPath"), PayloadValue::string(trashedPath));
    return NodeOutput::payload(input.merging(output));
}
