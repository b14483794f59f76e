#include "engine/subflowplayback.h"

#include "engine/nodeexecutionrecord.h"

#include <QCoreApplication>
#include <QMetaObject>

bool SubflowPlaybackEvent::operator==(const SubflowPlaybackEvent& other) const
{
    return runNodeID == other.runNodeID && sourceFlowID == other.sourceFlowID && subRunToken == other.subRunToken
        && subNodeID == other.subNodeID && nodeStatusWord(status) == nodeStatusWord(other.status);
}

size_t qHash(const PreviewKey& key, size_t seed)
{
    return qHashMulti(seed, key.runNodeID, key.sourceFlowID, key.subNodeID);
}

RunNodePreviewSession::RunNodePreviewSession(const QUuid& flowAID, QObject* parent)
    : QObject(parent), m_flowAID(flowAID)
{
}

void RunNodePreviewSession::setLiveStatus(const QHash<PreviewKey, NodeExecutionStatus>& statuses)
{
    m_liveStatus = statuses;
    emit liveStatusChanged();
}

void RunNodePreviewSession::apply(const SubflowPlaybackEvent& event)
{
    m_liveStatus.insert(PreviewKey { event.runNodeID, event.sourceFlowID, event.subNodeID }, event.status);
    emit liveStatusChanged();
    if (onEvent)
        onEvent(event);
}

void RunNodePreviewSession::reset()
{
    m_liveStatus.clear();
    emit liveStatusChanged();
}

SubflowPlaybackSink& SubflowPlaybackSink::shared()
{
    static SubflowPlaybackSink sink;
    return sink;
}

void SubflowPlaybackSink::registerSession(RunNodePreviewSession* session)
{
    m_sessions.insert(session->flowAID(), session);
}

void SubflowPlaybackSink::removeSession(const QUuid& flowID)
{
    m_sessions.remove(flowID);
}

RunNodePreviewSession* SubflowPlaybackSink::session(const QUuid& flowID) const
{
    return m_sessions.value(flowID);
}

void SubflowPlaybackSink::emitEvent(const SubflowPlaybackEvent& event, const QUuid& flowID)
{
    if (RunNodePreviewSession* target = session(flowID))
        target->apply(event);
}

// The events wait in a queue of ours, and only the first of a batch posts a
// call to the main thread, under the queue's lock. So the workers of a run
// never post at the same time, and the main thread takes each event under a
// lock the posting worker released: Qt's own queue of posted events is guarded
// where ThreadSanitizer cannot see it.
void SubflowPlaybackSink::post(const SubflowPlaybackEvent& event, const QUuid& flowID)
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return;
    std::lock_guard lock(m_postedMutex);
    m_posted.push_back({ event, flowID });
    if (m_posted.size() == 1)
        QMetaObject::invokeMethod(application, [this] { deliverPosted(); }, Qt::QueuedConnection);
}

void SubflowPlaybackSink::deliverPosted()
{
    std::vector<Posted> batch;
    {
        std::lock_guard lock(m_postedMutex);
        batch.swap(m_posted);
    }
    for (const Posted& posted : batch)
        emitEvent(posted.event, posted.flowID);
}
