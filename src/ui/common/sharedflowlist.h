#pragma once

#include "model/workflowsnapshot.h"
#include "platform/required.h"

#include <QList>
#include <QObject>
#include <QString>

#include <expected>
#include <functional>
#include <memory>

class BackgroundQueue;
class NotificationCenter;

// The stored flows as the screens that list them see them (the library, the
// tray popover, the agents' exposure list, the sub-flow pickers): one read of
// the whole library that every screen asking at the same time shares, read
// again when a flow is saved while anyone listens.
//
// Main thread only. The read runs on the root's read pool; its answer comes
// back through the main-thread queue and goes to every listener of `loaded`.
class SharedFlowList : public QObject {
    Q_OBJECT
public:
    using Flows = std::shared_ptr<const QList<WorkflowSnapshot>>;
    // Reads every stored flow; runs on a pool thread, so it holds what it
    // reads through (a store that outlives the pool's jobs).
    using Read = RequiredCall<std::expected<QList<WorkflowSnapshot>, QString>()>;

    struct Dependencies {
        Read read;
        Required<BackgroundQueue> reads;
        // Where "ferrowisps.workflowSaved" is posted.
        Required<NotificationCenter> notifications;
    };

    explicit SharedFlowList(Dependencies dependencies, QObject* parent = nullptr);
    ~SharedFlowList() override;

    // The last list read, never null (empty before the first read ends and
    // after a read that failed).
    Flows flows() const { return m_flows; }
    // Why the last read failed; empty after a good one.
    QString error() const { return m_error; }
    bool isReading() const { return m_reading; }
    // How many reads have begun so far, and which of them the last list
    // comes from (0 before the first answer): a list from a read begun
    // before a write landed may hold the value from before it.
    quint64 readsBegun() const { return m_readsBegun; }
    quint64 listRead() const { return m_listRead; }

    // Reads the library again. A read already running answers this request
    // too, unless the store changed since it began: then one more read
    // follows it (isReading() is true again when that answer is announced).
    void refresh();
    // Reads the library again from now: a read already running is followed
    // by one more, so the answer announced with no read running is of a read
    // begun after this call (for a screen that must see every flow stored
    // before it asked, written without a save notice too).
    void refreshFromNow();
    // One answer of a read begun from now (refreshFromNow()): `done` gets the
    // list, or why the read failed, on the main thread; nothing once
    // `receiver` has gone.
    using Answer = std::expected<Flows, QString>;
    void readFromNow(QObject* receiver, std::function<void(Answer)> done);

signals:
    // A read ended: every screen that listens takes the same list.
    void loaded(SharedFlowList::Flows flows);

private:
    void storeChanged();
    void finish(quint64 number, std::expected<QList<WorkflowSnapshot>, QString> read);

    Dependencies m_deps;
    Flows m_flows;
    QString m_error;
    quint64 m_readsBegun = 0;
    quint64 m_listRead = 0;
    bool m_reading = false;
    bool m_readAgain = false;
    quint64 m_observer = 0;
};
