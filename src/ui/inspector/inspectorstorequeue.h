#pragma once

#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class BackgroundQueue;
class DatabaseManager;
class WallClock;
class WorkflowStore;
class WorkflowViewModel;

// The inspector's own store work, off the main thread on the flow store's
// one ordered writer (the root's, which the settings' exposure list writes
// through too), so jobs run one at a time in the order asked, whichever
// screen asked: the flow-wide flags (lock, exposure, result node), written
// as single columns. The live flow is changed by the caller first; the store
// follows. A write the database refuses is not dropped silently: the flow's
// model gets a lastError naming the setting and the database's reason.
//
// Made and used on the main thread. The writer's owner waits for its jobs
// before the database goes.
class InspectorStoreQueue final : public QObject {
    Q_OBJECT
public:
    enum class Flag { Locked, AllowAgentRuns, ResultNode };

    InspectorStoreQueue(DatabaseManager& database, const WallClock& clock, BackgroundQueue& writes,
                        QObject* parent = nullptr);
    ~InspectorStoreQueue() override;

    static QString settingName(Flag flag);
    static QString failureMessage(Flag flag, const QString& reason);

    // Writes the flag of the flow `flowID`; `model` hears of a failure.
    void writeFlag(Flag flag, const QUuid& flowID, bool on, WorkflowViewModel& model);
    void writeResultNode(const QUuid& flowID, const std::optional<QUuid>& nodeID, WorkflowViewModel& model);

    // Waits until every job asked for so far has run (tests).
    void waitForIdle();

private:
    void writeColumn(Flag flag, WorkflowViewModel& model, std::function<std::optional<QString>(WorkflowStore&)> write);

    std::shared_ptr<WorkflowStore> m_store;
    BackgroundQueue& m_writes;
};
