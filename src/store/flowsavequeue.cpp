#include "store/flowsavequeue.h"

#include "platform/quitdeadline.h"

#include <QCoreApplication>
#include <QThread>

FlowSaveQueue::FlowSaveQueue(DatabaseManager& db, QObject* parent)
    : QObject(parent)
    , m_store(db)
{
    m_pool.setMaxThreadCount(1);
    m_pool.setObjectName(QStringLiteral("FlowSaveQueue"));
}

FlowSaveQueue::~FlowSaveQueue()
{
    // Before the members go: a running write still uses m_store and posts to
    // this object; what it posts is discarded with the object.
    waitForPool();
}

void FlowSaveQueue::enqueue(const WorkflowSnapshot& flow, Done done)
{
    Q_ASSERT(QThread::currentThread() == thread());
    ++m_pending;
    m_pool.start([this, flow, done = std::move(done)]() mutable {
        Result result = m_store.saveRevision(flow);
        QMetaObject::invokeMethod(
            this,
            [this, result = std::move(result), done = std::move(done)] {
                --m_pending;
                if (done)
                    done(result);
            },
            Qt::QueuedConnection);
    });
}

void FlowSaveQueue::enqueue(Workflow& flow, Done done)
{
    const quint64 edits = flow.editCount();
    enqueue(flow.snapshot(), [live = QPointer<Workflow>(&flow), edits, done = std::move(done)](const Result& result) {
        if (result && live)
            live->noteSaved(edits, *result);
        if (done)
            done(result);
    });
}

void FlowSaveQueue::waitForIdle()
{
    Q_ASSERT(QThread::currentThread() == thread());
    while (m_pending > 0) {
        waitForPool();
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }
}

void FlowSaveQueue::waitForPool()
{
    // At quit, no longer than the quit's deadline (a write given before it is
    // a transaction: it is stored whole or not at all).
    const auto quit = QuitDeadline::deadline();
    if (!quit) {
        m_pool.waitForDone();
        return;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*quit - std::chrono::steady_clock::now());
    if (!m_pool.waitForDone(int(std::max<qint64>(0, left.count()))))
        QuitDeadline::endProcessNow("a flow save");
}
