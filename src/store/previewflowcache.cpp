#include "store/previewflowcache.h"

#include "store/unstorededits.h"

#include "model/uuidtext.h"

#include <QLoggingCategory>
#include <QThread>

Q_LOGGING_CATEGORY(lcPreviewCache, "com.ferrowisps.app.previewcache")

PreviewFlowCache::PreviewFlowCache(DatabaseManager& db, NotificationCenter& center, LiveFlows& liveFlows,
                                   TimeoutScheduling* scheduler, UnstoredEdits* unstored, QObject* parent)
    : QObject(parent)
    , m_store(db)
    , m_center(center)
    , m_liveFlows(liveFlows)
    , m_ownScheduler(scheduler ? nullptr : std::make_unique<QtTimeoutScheduler>())
    , m_scheduler(scheduler ? *scheduler : *m_ownScheduler)
    , m_unstored(unstored)
    , m_queue(db)
{
}

PreviewFlowCache::~PreviewFlowCache()
{
    for (const Entry& entry : std::as_const(m_entries)) {
        if (entry.debouncePending)
            m_scheduler.cancel(entry.debounceID);
    }
}

std::shared_ptr<Workflow> PreviewFlowCache::workflow(const QUuid& id)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (auto found = m_entries.find(id); found != m_entries.end()) {
        ++found->refcount;
        return found->workflow;
    }
    // The flow as the library or an editor holds it, with every edit made
    // there: a copy read from the store would hide them here, and its saves
    // would write them over.
    std::shared_ptr<Workflow> flow = m_liveFlows.find(id);
    if (!flow) {
        auto loaded = m_store.workflow(id);
        if (!loaded) {
            qCWarning(lcPreviewCache).noquote() << "Loading flow" << uuidText(id)
                                                << "for a preview failed:" << loaded.error().errorDescription();
            return nullptr;
        }
        if (!*loaded)
            return nullptr;
        flow = m_liveFlows.adopt(std::shared_ptr<Workflow>(loaded->release()));
    }
    Entry entry;
    entry.workflow = std::move(flow);
    entry.refcount = 1;
    entry.debounceID = QUuid::createUuid();
    m_entries.insert(id, entry);
    return entry.workflow;
}

std::shared_ptr<Workflow> PreviewFlowCache::cachedWorkflow(const QUuid& id) const
{
    const auto found = m_entries.constFind(id);
    return found == m_entries.cend() ? nullptr : found->workflow;
}

int PreviewFlowCache::holdCount(const QUuid& id) const
{
    const auto found = m_entries.constFind(id);
    return found == m_entries.cend() ? 0 : found->refcount;
}

void PreviewFlowCache::release(const QUuid& id)
{
    const auto found = m_entries.find(id);
    if (found == m_entries.end())
        return;
    if (--found->refcount >= 1)
        return;
    if (found->debouncePending)
        m_scheduler.cancel(found->debounceID);
    m_entries.erase(found);
}

void PreviewFlowCache::scheduleSave(const QUuid& id, double delay)
{
    const auto found = m_entries.find(id);
    if (found == m_entries.end())
        return;
    found->debouncePending = true;
    m_scheduler.schedule(found->debounceID, delay, [this, id] {
        if (const auto entry = m_entries.find(id); entry != m_entries.end())
            entry->debouncePending = false;
        performSave(id, {});
    });
}

void PreviewFlowCache::flushPendingSave(const QUuid& id, std::function<void()> done)
{
    if (const auto found = m_entries.find(id); found != m_entries.end() && found->debouncePending) {
        m_scheduler.cancel(found->debounceID);
        found->debouncePending = false;
    }
    performSave(id, std::move(done));
}

void PreviewFlowCache::performSave(const QUuid& id, std::function<void()> done)
{
    if (!m_entries.contains(id)) {
        if (done)
            done();
        return;
    }
    Chain& chain = m_chains[id];
    if (chain.running) {
        chain.waiting.append(done ? std::move(done) : std::function<void()>([] {}));
        return;
    }
    startSave(id, std::move(done));
}

void PreviewFlowCache::startSave(const QUuid& id, std::function<void()> done)
{
    const std::shared_ptr<Workflow> flow = cachedWorkflow(id);
    if (!flow) {
        // The last holder let go while this save waited its turn.
        if (done)
            done();
        saveEnded(id);
        return;
    }
    m_chains[id].running = true;
    // Read now, when this save's turn has come, so it holds every edit made
    // up to its start.
    m_queue.enqueue(*flow, [this, id, done = std::move(done)](const FlowSaveQueue::Result& result) {
        if (result) {
            m_center.post(Notifications::workflowSaved, this, {{QStringLiteral("workflowID"), QVariant::fromValue(id)}});
        } else {
            qCWarning(lcPreviewCache).noquote() << "Saving flow" << uuidText(id)
                                                << "failed:" << result.error().errorDescription();
            // Tried again until stored, whether the flow stays cached or not.
            if (m_unstored) {
                if (const std::shared_ptr<Workflow> live = m_liveFlows.find(id))
                    m_unstored->keep(*live, result.error().errorDescription());
            }
        }
        if (done)
            done();
        m_chains[id].running = false;
        saveEnded(id);
    });
}

void PreviewFlowCache::saveEnded(const QUuid& id)
{
    const auto chain = m_chains.find(id);
    if (chain == m_chains.end() || chain->running)
        return;
    if (chain->waiting.isEmpty()) {
        m_chains.erase(chain);
        return;
    }
    std::function<void()> next = chain->waiting.takeFirst();
    startSave(id, std::move(next));
}

void PreviewFlowCache::waitForSaves()
{
    m_queue.waitForIdle();
}
