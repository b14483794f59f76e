#include "ui/editor/runhistorypager.h"

#include "model/observablefield.h"
#include "model/uuidtext.h"
#include "platform/backgroundqueue.h"
#include "store/executionstore.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <algorithm>

Q_LOGGING_CATEGORY(lcRunHistoryPager, "com.ferrowisps.app.workflow-viewmodel")

namespace {

bool isLiveBlobReference(const std::optional<Payload>& payload)
{
    if (!payload)
        return false;
    for (const PayloadValue& value : payload->data) {
        if (value.type() == PayloadValue::Type::BlobRef)
            return true;
    }
    return false;
}

// The runs of `rows` and, once they are read, the flow's count of stored
// runs; on the reads' thread.
template <typename Page>
Page countedPage(ExecutionStore& store, const QUuid& workflowID,
                 const std::expected<QList<ExecutionRunSummary>, DatabaseError>& rows)
{
    Page page;
    if (!rows) {
        page.runsError = rows.error().errorDescription();
        return page;
    }
    QList<ExecutionRun> runs;
    runs.reserve(rows->size());
    for (const ExecutionRunSummary& row : *rows)
        runs << ExecutionStore::makeRun(row);
    page.runs = std::move(runs);
    if (auto count = store.runCount(workflowID))
        page.count = *count;
    else
        page.countError = count.error().errorDescription();
    return page;
}

// The store's order: newest first, by id among runs that started at the
// same moment.
bool newerFirst(const ExecutionRun& a, const ExecutionRun& b)
{
    if (a.startTime != b.startTime)
        return a.startTime > b.startTime;
    return uuidText(a.id) > uuidText(b.id);
}

// `work` as a read of the history queue that is skipped, answering an empty
// result, once the pager that asked for it has gone: a pager never waits for
// its reads, and nobody would take the answer.
template <typename Work>
auto unlessGone(std::shared_ptr<std::atomic_bool> alive, Work work)
{
    return [alive = std::move(alive), work = std::move(work)]() mutable -> std::invoke_result_t<Work&> {
        if (!alive->load(std::memory_order_acquire))
            return {};
        return work();
    };
}

QStringList sortedKeys(const Payload& payload)
{
    QStringList keys;
    for (auto it = payload.data.cbegin(); it != payload.data.cend(); ++it)
        keys << it.key();
    std::sort(keys.begin(), keys.end());
    return keys;
}

}  // namespace

RunHistoryPager::RunHistoryPager(ExecutionStore& store, BackgroundQueue& reads, const QUuid& workflowID,
                                 QObject* parent)
    : QObject(parent), m_store(store), m_reads(reads), m_workflowID(workflowID)
{
}

RunHistoryPager::~RunHistoryPager()
{
    m_alive->store(false, std::memory_order_release);
}

// --- fields -------------------------------------------------------------------------

void RunHistoryPager::setRuns(QList<ExecutionRun> runs)
{
    // The newest stored runs within the bound, and the live placeholder
    // wherever it stands; a chosen run pushed out keeps its record.
    qint64 keep = m_keep;
    if (m_holdsShownRuns)
        keep = std::max(keep, std::min(storedRunCount(runs), kHeldRunsLimit));
    qint64 stored = 0;
    bool cut = false;
    for (qsizetype i = 0; i < runs.size();) {
        if (isLivePlaceholder(runs[i]) || ++stored <= keep) {
            ++i;
            continue;
        }
        if (m_selectionChosen && runs[i].id == m_selectedRunID)
            m_chosenRun = runs[i];
        runs.removeAt(i);
        cut = true;
    }
    m_runs = std::move(runs);
    // The drawer and the viewed-run pill show the newest run while none is
    // selected: it becomes the selected one (not a choice of the user's), so
    // the canvas and the inspector show that same run.
    const bool adopted = !m_selectedRunID && !m_runs.isEmpty();
    if (adopted)
        m_selectedRunID = m_runs.first().id;
    emit runsChanged();
    if (adopted)
        emit selectedRunIDChanged();
    if (cut)
        setHasMoreRuns(true);
}

void RunHistoryPager::setLastRun(const std::optional<ExecutionRun>& run)
{
    m_lastRun = run;
    emit lastRunChanged();
}

void RunHistoryPager::setSelectedRunID(const std::optional<QUuid>& id)
{
    m_selectionChosen = false;
    if (storeChanged(m_selectedRunID, id)) {
        m_chosenRun.reset();
        emit selectedRunIDChanged();
    }
}

void RunHistoryPager::followRun(const QUuid& id)
{
    if (!m_selectionChosen)
        setSelectedRunID(id);
}

void RunHistoryPager::setLiveRunID(const std::optional<QUuid>& id)
{
    if (storeChanged(m_liveRunID, id))
        emit liveRunIDChanged();
}

void RunHistoryPager::setTotalRunCount(qint64 count)
{
    if (storeChanged(m_totalRunCount, count))
        emit totalRunCountChanged();
}

void RunHistoryPager::setHasMoreRuns(bool value)
{
    if (storeChanged(m_hasMoreRuns, value))
        emit hasMoreRunsChanged();
}

void RunHistoryPager::updateRun(const QUuid& runID, const std::function<void(ExecutionRun&)>& change)
{
    if (m_chosenRun && m_chosenRun->id == runID) {
        change(*m_chosenRun);
        emit runsChanged();
        return;
    }
    QList<ExecutionRun> runs = m_runs;
    for (ExecutionRun& run : runs) {
        if (run.id == runID) {
            change(run);
            setRuns(runs);
            return;
        }
    }
}

std::optional<ExecutionRun> RunHistoryPager::selectedRun() const
{
    if (!m_selectedRunID)
        return m_runs.isEmpty() ? std::nullopt : std::optional<ExecutionRun>(m_runs.first());
    for (const ExecutionRun& run : m_runs) {
        if (run.id == *m_selectedRunID)
            return run;
    }
    if (m_chosenRun && m_chosenRun->id == *m_selectedRunID)
        return m_chosenRun;
    return std::nullopt;
}

// --- pages --------------------------------------------------------------------------

void RunHistoryPager::loadFirstPage(std::function<void()> then)
{
    ++m_loads;
    ExecutionStore* store = &m_store;
    const QUuid workflowID = m_workflowID;
    m_reads.run(this, unlessGone(m_alive, [store, workflowID] {
        return countedPage<Page>(*store, workflowID, store->runs(workflowID, kPageSize, 0));
    }), [this, then = std::move(then)](const Page& page) { firstPageRead(page, then); });
}

void RunHistoryPager::firstPageRead(const Page& page, const std::function<void()>& then)
{
    --m_loads;
    if (!page.runsError.isEmpty() || !page.countError.isEmpty())
        qCWarning(lcRunHistoryPager).noquote()
            << "Failed to load execution history:" << (page.runsError.isEmpty() ? page.countError : page.runsError);
    if (page.runs) {
        m_keep = kPageSize;
        const ExecutionRun* live = nullptr;
        if (m_liveRunID) {
            for (const ExecutionRun& run : m_runs) {
                if (run.id == *m_liveRunID) {
                    live = &run;
                    break;
                }
            }
        }
        if (live) {
            const ExecutionRun kept = *live;
            QList<ExecutionRun> runs{kept};
            for (const ExecutionRun& run : *page.runs) {
                if (run.id != kept.id)
                    runs << run;
            }
            setRuns(runs);
            setLastRun(kept);
        } else {
            setRuns(*page.runs);
            setLastRun(page.runs->isEmpty() ? std::nullopt : std::optional<ExecutionRun>(page.runs->first()));
        }
        if (page.count) {
            setTotalRunCount(*page.count);
            setHasMoreRuns(page.runs->size() < *page.count);
        }
    }
    if (then)
        then();
    emit loadFinished();
}

bool RunHistoryPager::isLivePlaceholder(const ExecutionRun& run) const
{
    return m_liveRunID && run.id == *m_liveRunID && run.status == ExecutionRunStatus::Running;
}

std::optional<ExecutionRun> RunHistoryPager::oldestStoredRun() const
{
    for (auto it = m_runs.crbegin(); it != m_runs.crend(); ++it) {
        if (!isLivePlaceholder(*it))
            return *it;
    }
    return std::nullopt;
}

std::optional<ExecutionRun> RunHistoryPager::newestStoredRun() const
{
    for (const ExecutionRun& run : m_runs) {
        if (!isLivePlaceholder(run))
            return run;
    }
    return std::nullopt;
}

qint64 RunHistoryPager::storedRunCount(const QList<ExecutionRun>& runs) const
{
    qint64 stored = 0;
    for (const ExecutionRun& run : runs)
        stored += (m_liveRunID && run.id == *m_liveRunID) ? 0 : 1;
    return stored;
}

void RunHistoryPager::loadMore()
{
    if (!m_hasMoreRuns || m_pageLoading)
        return;
    // The page continues below the oldest stored run on show; the live run's
    // placeholder is not stored and does not count.
    const std::optional<ExecutionRun> oldest = oldestStoredRun();
    m_pageLoading = true;
    ++m_loads;
    ExecutionStore* store = &m_store;
    const QUuid workflowID = m_workflowID;
    m_reads.run(this, unlessGone(m_alive, [store, workflowID, oldest] {
        Page page;
        auto rows = oldest ? store->runsBefore(workflowID, oldest->startTime, oldest->id, kPageSize)
                           : store->runs(workflowID, kPageSize, 0);
        if (rows) {
            QList<ExecutionRun> runs;
            for (const ExecutionRunSummary& row : *rows)
                runs << ExecutionStore::makeRun(row);
            page.runs = std::move(runs);
        } else {
            page.runsError = rows.error().errorDescription();
        }
        return page;
    }), [this](const Page& page) { morePageRead(page); });
}

void RunHistoryPager::morePageRead(const Page& page)
{
    --m_loads;
    m_pageLoading = false;
    if (!page.runs) {
        qCWarning(lcRunHistoryPager).noquote() << "Failed to load more history:" << page.runsError;
        emit loadFinished();
        return;
    }
    QSet<QUuid> shown;
    for (const ExecutionRun& run : m_runs)
        shown.insert(run.id);
    QList<ExecutionRun> runs = m_runs;
    for (const ExecutionRun& run : *page.runs) {
        if (!shown.contains(run.id))
            runs << run;
    }
    // What the user paged to stays on show while new runs come in.
    m_keep = std::max(m_keep, storedRunCount(runs));
    setRuns(runs);
    setHasMoreRuns(page.runs->size() == kPageSize && storedRunCount(m_runs) < m_totalRunCount);
    emit loadFinished();
}

void RunHistoryPager::mergeStoredRuns(const std::optional<QUuid>& runID, std::function<void()> then)
{
    if (runID)
        m_announced.insert(*runID);
    if (then)
        m_afterMerge.push_back(std::move(then));
    if (m_mergeOnItsWay) {
        m_mergeAgain = true;
        return;
    }
    startMerge();
}

void RunHistoryPager::startMerge()
{
    m_mergeOnItsWay = true;
    m_mergeAgain = false;
    // Read by id: the announced runs not shown as ended, and the rows shown
    // as running elsewhere, whose end may be stored now.
    QSet<QUuid> named = std::exchange(m_announced, {});
    for (const ExecutionRun& run : m_runs) {
        if (run.status != ExecutionRunStatus::Running || isLivePlaceholder(run))
            named.remove(run.id);
        else
            named.insert(run.id);
    }
    const std::optional<ExecutionRun> newest = newestStoredRun();
    const qint64 limit = m_keep;
    ExecutionStore* store = &m_store;
    const QUuid workflowID = m_workflowID;
    m_reads.run(this, unlessGone(m_alive, [store, workflowID, newest, limit, named = named.values()] {
        Page page = countedPage<Page>(*store, workflowID,
                                      newest ? store->runsAfter(workflowID, newest->startTime, newest->id, limit)
                                             : store->runs(workflowID, limit, 0));
        if (!page.runs)
            return page;
        QSet<QUuid> read;
        for (const ExecutionRun& run : *page.runs)
            read.insert(run.id);
        for (const QUuid& id : named) {
            if (read.contains(id))
                continue;
            auto row = store->run(id);
            if (row && *row && (*row)->workflowID == workflowID)
                page.named << ExecutionStore::makeRun(**row);
        }
        return page;
    }), [this, newFirstPage = !newest, limit, then = std::exchange(m_afterMerge, {})](const Page& page) {
        m_mergeOnItsWay = false;
        storedRunsRead(page, newFirstPage || (page.runs && page.runs->size() >= limit));
        for (const std::function<void()>& done : then)
            done();
        if (m_mergeAgain || !m_announced.isEmpty() || !m_afterMerge.empty())
            startMerge();
    });
}

void RunHistoryPager::storedRunsRead(const Page& page, bool fullPage)
{
    if (!page.runs) {
        qCWarning(lcRunHistoryPager).noquote() << "Failed to read the runs stored meanwhile:" << page.runsError;
        return;
    }
    // A full page of newer runs may have more unread below it: the stored
    // runs on show would then sit after a gap, so only the live placeholder
    // stays beside the page and Load more continues below it.
    QList<ExecutionRun> runs;
    if (fullPage) {
        for (const ExecutionRun& run : m_runs) {
            if (isLivePlaceholder(run))
                runs << run;
            else if (m_selectionChosen && run.id == m_selectedRunID)
                m_chosenRun = run;
        }
    } else {
        runs = m_runs;
    }
    std::optional<ExecutionRun> oldest;
    if (fullPage && !page.runs->isEmpty())
        oldest = page.runs->last();
    else if (!fullPage)
        oldest = oldestStoredRun();
    const bool wholeHistoryShown = !fullPage && !m_hasMoreRuns;

    QHash<QUuid, qsizetype> shownAt;
    for (qsizetype i = 0; i < runs.size(); ++i)
        shownAt.insert(runs[i].id, i);
    bool changed = fullPage;
    const auto takeIn = [&](const ExecutionRun& stored) {
        const auto shown = shownAt.constFind(stored.id);
        if (shown == shownAt.cend()) {
            // Older than the oldest shown: left to its page.
            if (oldest && !wholeHistoryShown && newerFirst(*oldest, stored))
                return;
            shownAt.insert(stored.id, runs.size());
            runs << stored;
            changed = true;
        } else if (runs[*shown].status == ExecutionRunStatus::Running && stored.status != ExecutionRunStatus::Running) {
            // Shown while it ran elsewhere: its end is stored now. A row
            // ended here (and any values read in for it) stays.
            runs[*shown] = stored;
            changed = true;
        }
    };
    for (const ExecutionRun& stored : *page.runs)
        takeIn(stored);
    for (const ExecutionRun& stored : page.named)
        takeIn(stored);
    if (changed) {
        // The store's order, with the live run kept first.
        const auto rest = std::stable_partition(runs.begin(), runs.end(),
                                                [this](const ExecutionRun& run) { return m_liveRunID && run.id == *m_liveRunID; });
        std::stable_sort(rest, runs.end(), newerFirst);
        setRuns(runs);
    }
    if (page.count) {
        setTotalRunCount(*page.count);
        setHasMoreRuns(storedRunCount(m_runs) < *page.count);
    } else {
        qCWarning(lcRunHistoryPager).noquote() << "Failed to count the runs:" << page.countError;
    }
}

void RunHistoryPager::selectRun(const QUuid& runID)
{
    setSelectedRunID(runID);
    m_selectionChosen = true;
    const auto found = std::find_if(m_runs.cbegin(), m_runs.cend(), [&](const ExecutionRun& run) { return run.id == runID; });
    if (found == m_runs.cend() || runID == m_liveRunID)
        return;
    const bool hasBlobs = std::any_of(found->nodeResults.cbegin(), found->nodeResults.cend(),
                                      [](const NodeExecutionRecord& record) {
                                          return isLiveBlobReference(record.inputPayload)
                                                 || isLiveBlobReference(record.outputPayload);
                                      });
    if (!hasBlobs)
        return;
    ExecutionStore* store = &m_store;
    const ExecutionRun run = *found;
    m_reads.run(this, unlessGone(m_alive, [store, run] { return store->loadBlobs(run); }), [this](const ExecutionRun& loaded) {
        updateRun(loaded.id, [&loaded](ExecutionRun& entry) { entry = loaded; });
    });
}

void RunHistoryPager::countRuns(std::function<void(std::expected<qint64, QString>)> done)
{
    ExecutionStore* store = &m_store;
    const QUuid workflowID = m_workflowID;
    m_reads.run(this, unlessGone(m_alive, [store, workflowID] {
        std::expected<qint64, QString> count = std::unexpected(QString());
        if (auto counted = store->runCount(workflowID))
            count = *counted;
        else
            count = std::unexpected(counted.error().errorDescription());
        return count;
    }), std::move(done));
}

// --- what the last run fed a node ---------------------------------------------------

std::optional<Payload> RunHistoryPager::lastInput(const QUuid& nodeID) const
{
    const ExecutionRun* run = !m_runs.isEmpty() ? &m_runs.first() : (m_lastRun ? &*m_lastRun : nullptr);
    if (!run)
        return std::nullopt;
    const auto record = run->nodeResults.constFind(nodeID);
    if (record == run->nodeResults.cend())
        return std::nullopt;
    return record->inputPayload;
}

QList<Payload::VariableSuggestion> RunHistoryPager::lastRunInputKeys(const QUuid& nodeID) const
{
    QList<Payload::VariableSuggestion> rows;
    if (const auto input = lastInput(nodeID)) {
        for (const QString& key : sortedKeys(*input))
            rows.append({key, QStringLiteral("Seen in the last run")});
    }
    return rows;
}

QList<Payload::VariableSuggestion> RunHistoryPager::lastRunNestedVariables(const QUuid& nodeID) const
{
    QList<Payload::VariableSuggestion> rows;
    const auto input = lastInput(nodeID);
    if (!input)
        return rows;
    QSet<QString> seen;
    for (const QString& key : sortedKeys(*input)) {
        const PayloadValue value = input->data.value(key);
        if (value.type() == PayloadValue::Type::Json || value.type() == PayloadValue::Type::Array)
            Payload::variableSuggestions(value, key, 1, 4, rows, 60, seen);
    }
    return rows;
}
