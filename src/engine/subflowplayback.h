#pragma once

#include "model/nodeexecutionstatus.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <mutex>
#include <vector>

// One status change of a node inside a flow that a sub-flow node runs, on
// its way to the preview cards beside that sub-flow node on the canvas.
struct SubflowPlaybackEvent {
    QUuid runNodeID;    // the sub-flow node in the calling flow
    QUuid sourceFlowID; // the child flow
    QUuid subRunToken;  // one start of the child by that node
    QUuid subNodeID;    // the child's node whose status changed
    NodeExecutionStatus status;

    // Statuses compare by their status word (a dead end equals success).
    bool operator==(const SubflowPlaybackEvent& other) const;
};

// One preview card: node `subNodeID` of flow `sourceFlowID` beside sub-flow
// node `runNodeID`. Later runs of the same child overwrite the same cards.
struct PreviewKey {
    QUuid runNodeID;
    QUuid sourceFlowID;
    QUuid subNodeID;
    bool operator==(const PreviewKey&) const = default;
};
size_t qHash(const PreviewKey& key, size_t seed = 0);

// The live statuses of the preview cards of one open flow. Main thread only.
class RunNodePreviewSession : public QObject {
    Q_OBJECT
public:
    explicit RunNodePreviewSession(const QUuid& flowAID, QObject* parent = nullptr);

    QUuid flowAID() const { return m_flowAID; }
    const QHash<PreviewKey, NodeExecutionStatus>& liveStatus() const { return m_liveStatus; }
    void setLiveStatus(const QHash<PreviewKey, NodeExecutionStatus>& statuses);

    std::function<void(const SubflowPlaybackEvent&)> onEvent;

    void apply(const SubflowPlaybackEvent& event);
    void reset();

signals:
    void liveStatusChanged();

private:
    QUuid m_flowAID;
    QHash<PreviewKey, NodeExecutionStatus> m_liveStatus;
};

// Hands playback events to the session of the flow that shows them; events
// for a flow without a session are dropped. Main thread only.
class SubflowPlaybackSink {
public:
    static SubflowPlaybackSink& shared();

    void registerSession(RunNodePreviewSession* session);
    void removeSession(const QUuid& flowID);
    RunNodePreviewSession* session(const QUuid& flowID) const;

    void emitEvent(const SubflowPlaybackEvent& event, const QUuid& flowID);
    // The same from any thread: the event travels to the main thread and the
    // caller does not wait. Events arrive in the order they were posted.
    void post(const SubflowPlaybackEvent& event, const QUuid& flowID);

private:
    struct Posted {
        SubflowPlaybackEvent event;
        QUuid flowID;
    };
    void deliverPosted();

    QHash<QUuid, QPointer<RunNodePreviewSession>> m_sessions;
    // Events posted from run workers, not yet delivered on the main thread.
    std::mutex m_postedMutex;
    std::vector<Posted> m_posted;
};
