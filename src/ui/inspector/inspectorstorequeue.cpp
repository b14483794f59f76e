#include "ui/inspector/inspectorstorequeue.h"

#include "platform/backgroundqueue.h"
#include "platform/mainthreadcall.h"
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
    QPointer<WorkflowViewModel> target(&model);
    std::shared_ptr<WorkflowStore> store = m_store;
    m_writes.start([store, flag, target, write = std::move(write)] {
        const std::optional<QString> failure = write(*store);
        if (!failure)
            return;
        postToMainThread([target, flag, reason = *failure] {
            if (target)
                target->setLastError(failureMessage(flag, reason));
        });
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

void InspectorStoreQueue::loadLibrary(QObject* receiver, std::function<void(Library)> done)
{
    QPointer<QObject> target(receiver);
    std::shared_ptr<WorkflowStore> store = m_store;
    m_writes.start([store, target, done = std::move(done)] {
        auto loaded = store->loadAllSnapshots();
        Library library = loaded ? Library(std::move(*loaded)) : Library(std::unexpected(loaded.error().errorDescription()));
        postToMainThread([target, done, library = std::move(library)] {
            if (target)
                done(library);
        });
    });
}

void InspectorStoreQueue::waitForIdle()
{
    m_writes.waitForIdle();
}
