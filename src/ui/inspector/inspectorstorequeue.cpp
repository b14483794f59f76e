#include "ui/inspector/inspectorstorequeue.h"

#include "platform/backgroundqueue.h"
#include "store/workflowstore.h"
#include "ui/editor/workflowviewmodel.h"

InspectorStoreQueue::InspectorStoreQueue(DatabaseManager& database, const WallClock& clock, BackgroundQueue& writes,
                                         QObject* parent)
    : QObject(parent), m_store(std::make_shared<WorkflowStore>(database, clock)), m_writes(writes)
{
}

// A job in hand holds the store it writes through; the writer's owner waits
// for it before the database goes.
InspectorStoreQueue::~InspectorStoreQueue() = default;

QString InspectorStoreQueue::settingName(Flag flag)
{
    switch (flag) {
    case Flag::Locked: return QStringLiteral("Lock this flow");
    case Flag::AllowAgentRuns: return QStringLiteral("Expose to AI agents");
    case Flag::ResultNode: return QStringLiteral("Return this to the agent");
    }
    return {};
}

QString InspectorStoreQueue::failureMessage(Flag flag, const QString& reason)
{
    return QStringLiteral("Couldn't save \u201C%1\u201D: %2").arg(settingName(flag), reason);
}

void InspectorStoreQueue::writeColumn(Flag flag, WorkflowViewModel& model,
                                      std::function<std::optional<QString>(WorkflowStore&)> write)
{
    std::shared_ptr<WorkflowStore> store = m_store;
    m_writes.run(
        &model, [store, write = std::move(write)] { return write(*store); },
        [&model, flag](const std::optional<QString>& failure) {
            if (failure)
                model.setLastError(failureMessage(flag, *failure));
        });
}

void InspectorStoreQueue::writeFlag(Flag flag, const QUuid& flowID, bool on, WorkflowViewModel& model)
{
    writeColumn(flag, model, [flag, flowID, on](WorkflowStore& store) -> std::optional<QString> {
        const auto written = flag == Flag::Locked ? store.setLocked(on, flowID) : store.setAllowAgentRuns(on, flowID);
        if (written)
            return std::nullopt;
        return written.error().errorDescription();
    });
}

void InspectorStoreQueue::writeResultNode(const QUuid& flowID, const std::optional<QUuid>& nodeID,
                                          WorkflowViewModel& model)
{
    writeColumn(Flag::ResultNode, model, [flowID, nodeID](WorkflowStore& store) -> std::optional<QString> {
        const auto written = store.setResultNodeID(nodeID.value_or(QUuid()), flowID);
        if (written)
            return std::nullopt;
        return written.error().errorDescription();
    });
}

void InspectorStoreQueue::waitForIdle()
{
    m_writes.waitForIdle();
}
