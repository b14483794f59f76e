#include "store/autosavemanager.h"

#include "model/uuidtext.h"
#include "store/unstorededits.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAutoSave, "com.ferrowisps.app.autosave")

AutoSaveManager::AutoSaveManager(TimeoutScheduling& scheduler, DatabaseManager& db, UnstoredEdits* unstored,
                                 QObject* parent)
    : QObject(parent)
    , m_scheduler(scheduler)
    , m_unstored(unstored)
    , m_queue(db)
{
    if (m_unstored) {
        connect(m_unstored, &UnstoredEdits::stored, this, [this](const QUuid& id) {
            if (m_failing && m_flow && m_flow->id() == id) {
                m_failing = false;
                emit saveRecovered();
            }
        });
    }
}

AutoSaveManager::~AutoSaveManager()
{
    flush();
    m_queue.waitForIdle();
    // A retry that a failed last write scheduled meanwhile must not call back.
    m_scheduler.cancel(m_timerID);
}

double AutoSaveManager::retryDelay(int attempt)
{
    return 2.0 * double(1 << std::max(0, attempt - 1));
}

void AutoSaveManager::scheduleSave(Workflow& flow)
{
    ++m_request;
    m_flow = &flow;
    m_pending = true;
    m_pendingAttempt = 0;
    m_scheduler.schedule(m_timerID, debounceInterval, [this] { fire(0); });
}

void AutoSaveManager::flush()
{
    if (!m_pending)
        return;
    m_scheduler.cancel(m_timerID);
    fire(m_pendingAttempt);
}

void AutoSaveManager::cancel()
{
    m_scheduler.cancel(m_timerID);
    m_pending = false;
    m_pendingAttempt = 0;
    // A write whose result is still to come must not schedule a retry.
    ++m_request;
    m_flow = nullptr;
    m_queue.waitForIdle();
}

void AutoSaveManager::fire(int attempt)
{
    m_pending = false;
    if (!m_flow)
        return;
    const quint64 request = m_request;
    const QUuid flowID = m_flow->id();
    m_queue.enqueue(*m_flow, [this, flowID, request, attempt](const FlowSaveQueue::Result& result) {
        onWritten(result, flowID, request, attempt);
    });
}

void AutoSaveManager::onWritten(const FlowSaveQueue::Result& result, const QUuid& flowID, quint64 request,
                                int attempt)
{
    if (result) {
        if (m_failing) {
            m_failing = false;
            emit saveRecovered();
        }
        return;
    }
    qCWarning(lcAutoSave).noquote() << "Auto-save of flow" << uuidText(flowID)
                                    << "failed:" << result.error().errorDescription();
    // Said at once: the retries below are no reason to let the window show
    // an edit as kept that is not.
    if (!m_failing) {
        m_failing = true;
        emit saveFailed(result.error().errorDescription());
    }
    // Tried again, here or not, until stored.
    if (m_unstored) {
        if (m_flow && m_flow->id() == flowID)
            m_unstored->keep(*m_flow, result.error().errorDescription());
        return;
    }
    // A newer request writes the whole flow anyway, with its own retries.
    if (request != m_request || m_pending)
        return;
    if (attempt >= maxRetries) {
        qCWarning(lcAutoSave).noquote() << "Auto-save of flow" << uuidText(flowID)
                                        << "gave up after" << attempt << "retries; the next edit tries again";
        return;
    }
    const int next = attempt + 1;
    m_pending = true;
    m_pendingAttempt = next;
    m_scheduler.schedule(m_timerID, retryDelay(next), [this, next] { fire(next); });
}
