#include "engine/subflowguards.h"

#include "model/uuidtext.h"

std::expected<void, RunFerrowispError>
checkSubflowCall(const SubflowCallStack& callStack, const QUuid& targetID, const QString& targetName,
                 const std::function<std::optional<QString>(const QUuid&)>& flowName)
{
    if (callStack.contains(targetID)) {
        QStringList path;
        for (const QUuid& id : callStack.entries)
            path << (flowName ? flowName(id) : std::nullopt).value_or(uuidText(id));
        path << targetName;
        return std::unexpected(RunFerrowispError::cycleDetected(path));
    }
    if (callStack.depth() >= SubflowCallStack::depthLimit)
        return std::unexpected(RunFerrowispError::depthExceeded(SubflowCallStack::depthLimit));
    return {};
}
