#pragma once

#include "engine/executionrun.h"
#include "model/payload.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QUuid>

#include <atomic>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class BackgroundQueue;
class ExecutionStore;

// The runs of one flow that its editor shows, newest first, page by page:
// the first page again on demand, the next one older than the oldest stored
// run shown, with the live run's placeholder kept first and never counted as
// stored. It also knows the selected run and the last finished one. Reads run
// on the root's one-thread history queue, one at a time in the order asked
// (the store never blocks the main thread), and come back through the
// main-thread queue, dropped when the pager has gone meanwhile.
//
// A busy flow stores runs for as long as its editor stays open, so the list
// is bounded: the newest page, or as many runs as the user paged down to.
// Runs joining at the head push the oldest out (Load more brings them back),
// and a run stored meanwhile is taken in by one small read of what came
// after the newest shown, not by reading the list again.
//
// Fields announce by one rule: an assignment announces only a change,
// except the run list and the last run, which announce every assignment.
class RunHistoryPager final : public QObject {
    Q_OBJECT
public:
    static constexpr int kPageSize = 50;
    // The most stored runs kept while the shown runs are held.
    static constexpr qint64 kHeldRunsLimit = 20 * kPageSize;

    // `reads` runs one job at a time: a count asked after a page is read
    // behind it. The store must outlive the queue's jobs (the root closes the
    // queue before its stores go).
    RunHistoryPager(ExecutionStore& store, BackgroundQueue& reads, const QUuid& workflowID, QObject* parent = nullptr);
    // Never waits: reads not yet begun are skipped, and what comes back from
    // those on their way is dropped.
    ~RunHistoryPager() override;

    const QList<ExecutionRun>& runs() const { return m_runs; }
    const std::optional<ExecutionRun>& lastRun() const { return m_lastRun; }
    std::optional<QUuid> selectedRunID() const { return m_selectedRunID; }
    // The run in progress, whose placeholder heads the list.
    std::optional<QUuid> liveRunID() const { return m_liveRunID; }
    qint64 totalRunCount() const { return m_totalRunCount; }
    bool hasMoreRuns() const { return m_hasMoreRuns; }
    // A page is on its way (not the small reads of runs stored meanwhile).
    bool isLoading() const { return m_loads > 0; }
    // A read of runs stored meanwhile is on its way.
    bool isTakingInRuns() const { return m_mergeOnItsWay; }
    // The selected run, or the newest when none is selected. A run the user
    // chose stays selected, and shown, also once newer runs pushed it off
    // the list.
    std::optional<ExecutionRun> selectedRun() const;
    // Whether the user chose the selected run (selectRun), so that runs
    // starting and ending do not take the selection away (followRun).
    bool isSelectionChosen() const { return m_selectionChosen; }

    // Assigns the list, keeping it within its bound.
    void setRuns(QList<ExecutionRun> runs);
    // While held (the user looks further down the list than its head), runs
    // joining at the head push none of those on show out, up to
    // kHeldRunsLimit, so the rows stay where they are; let go, the list is
    // cut back to its bound as the next runs join.
    void setHoldsShownRuns(bool hold) { m_holdsShownRuns = hold; }
    bool holdsShownRuns() const { return m_holdsShownRuns; }
    void setLastRun(const std::optional<ExecutionRun>& run);
    // Selects as the program does, and forgets a choice the user made (a run
    // the user started, a run opened from elsewhere).
    void setSelectedRunID(const std::optional<QUuid>& id);
    // Selects a run that started or ended here or elsewhere, unless the user
    // chose a run: the newest run is followed only while nothing is chosen.
    void followRun(const QUuid& id);
    void setLiveRunID(const std::optional<QUuid>& id);
    void setTotalRunCount(qint64 count);
    // Changes the entry with this id in place; announces only when found.
    void updateRun(const QUuid& runID, const std::function<void(ExecutionRun&)>& change);

    // The first page again; `then` runs on the main thread once it is in
    // (or failed).
    void loadFirstPage(std::function<void()> then = {});
    // The next page; a call while a page is on its way does nothing.
    void loadMore();
    // Takes in runs stored since the list was read (runs of the flow started
    // elsewhere while its editor is open): one read of the runs that came
    // after the newest stored run shown, of the announced run `runID` where
    // it started earlier, and of the rows shown as running. New runs join
    // at their place by time, pushing the oldest out of the list, and a row
    // shown as running whose run has ended takes its stored record. A run
    // older than the oldest shown is left to its page, so paging neither
    // repeats nor skips a run. Calls are coalesced: one read on its way and
    // at most one more after it. `then` runs on the main thread once a read
    // begun after this call is in.
    void mergeStoredRuns(const std::optional<QUuid>& runID = std::nullopt, std::function<void()> then = {});
    // The user's choice: selects the run, keeps it selected while other runs
    // come and go and, when its records still point at spilled data, reads
    // that data in.
    void selectRun(const QUuid& runID);
    // The number of stored runs, read behind the reads before it; `done`
    // runs on the main thread unless the pager is gone.
    void countRuns(std::function<void(std::expected<qint64, QString>)> done);

    // What the last run fed the node: its input's keys, and the variables
    // nested in its objects and lists.
    QList<Payload::VariableSuggestion> lastRunInputKeys(const QUuid& nodeID) const;
    QList<Payload::VariableSuggestion> lastRunNestedVariables(const QUuid& nodeID) const;

signals:
    void runsChanged();
    void lastRunChanged();
    void selectedRunIDChanged();
    void liveRunIDChanged();
    void totalRunCountChanged();
    void hasMoreRunsChanged();
    // A read ended (for the drawer's spinner).
    void loadFinished();

private:
    struct Page {
        std::optional<QList<ExecutionRun>> runs;
        // Runs read by id: announced, or shown as running.
        QList<ExecutionRun> named;
        std::optional<qint64> count;
        QString runsError;
        QString countError;
    };

    void setHasMoreRuns(bool value);
    void firstPageRead(const Page& page, const std::function<void()>& then);
    void morePageRead(const Page& page);
    void startMerge();
    void storedRunsRead(const Page& page, bool fullPage);
    // The oldest and the newest run on show that are stored: the live run's
    // placeholder heads the list while it runs but is not.
    std::optional<ExecutionRun> oldestStoredRun() const;
    std::optional<ExecutionRun> newestStoredRun() const;
    bool isLivePlaceholder(const ExecutionRun& run) const;
    qint64 storedRunCount(const QList<ExecutionRun>& runs) const;
    std::optional<Payload> lastInput(const QUuid& nodeID) const;

    ExecutionStore& m_store;
    BackgroundQueue& m_reads;  // one thread: reads in the order asked
    QUuid m_workflowID;
    // Cleared when the pager goes: a read not yet begun is skipped.
    std::shared_ptr<std::atomic_bool> m_alive = std::make_shared<std::atomic_bool>(true);
    int m_loads = 0;
    bool m_pageLoading = false;
    // How many stored runs the list keeps: a page, or what the user paged to.
    qint64 m_keep = kPageSize;
    bool m_holdsShownRuns = false;
    bool m_mergeOnItsWay = false;
    bool m_mergeAgain = false;
    QSet<QUuid> m_announced;
    std::vector<std::function<void()>> m_afterMerge;

    QList<ExecutionRun> m_runs;
    std::optional<ExecutionRun> m_lastRun;
    std::optional<QUuid> m_selectedRunID;
    bool m_selectionChosen = false;
    // The chosen run's record once it has left the list.
    std::optional<ExecutionRun> m_chosenRun;
    std::optional<QUuid> m_liveRunID;
    qint64 m_totalRunCount = 0;
    bool m_hasMoreRuns = false;
};
