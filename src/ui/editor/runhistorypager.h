#pragma once

#include "engine/executionrun.h"
#include "model/payload.h"

#include <QList>
#include <QObject>
#include <QUuid>

#include <expected>
#include <functional>
#include <optional>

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
// Fields announce by one rule: an assignment announces only a change,
// except the run list and the last run, which announce every assignment.
class RunHistoryPager final : public QObject {
    Q_OBJECT
public:
    static constexpr int kPageSize = 50;

    // `reads` runs one job at a time: a count asked after a page is read
    // behind it.
    RunHistoryPager(ExecutionStore& store, BackgroundQueue& reads, const QUuid& workflowID, QObject* parent = nullptr);
    // Waits for the reads on their way: the store may go right after.
    ~RunHistoryPager() override;

    const QList<ExecutionRun>& runs() const { return m_runs; }
    const std::optional<ExecutionRun>& lastRun() const { return m_lastRun; }
    std::optional<QUuid> selectedRunID() const { return m_selectedRunID; }
    // The run in progress, whose placeholder heads the list.
    std::optional<QUuid> liveRunID() const { return m_liveRunID; }
    qint64 totalRunCount() const { return m_totalRunCount; }
    bool hasMoreRuns() const { return m_hasMoreRuns; }
    bool isLoading() const { return m_loads > 0; }
    // The selected run, or the newest when none is selected.
    std::optional<ExecutionRun> selectedRun() const;

    void setRuns(QList<ExecutionRun> runs);
    void setLastRun(const std::optional<ExecutionRun>& run);
    void setSelectedRunID(const std::optional<QUuid>& id);
    void setLiveRunID(const std::optional<QUuid>& id);
    void setTotalRunCount(qint64 count);
    // Changes the entry with this id in place; announces only when found.
    void updateRun(const QUuid& runID, const std::function<void(ExecutionRun&)>& change);

    // The first page again; `then` runs on the main thread once it is in
    // (or failed).
    void loadFirstPage(std::function<void()> then = {});
    // The next page; a call while a page is on its way does nothing.
    void loadMore();
    // Takes in the runs stored since the list was read (runs of the flow
    // started elsewhere while its editor is open): the stored runs from the
    // newest down to the oldest stored one on show are read again with the
    // count, those not on show join at their place by time, and a row shown
    // as running whose run has ended takes its stored record. Older runs are
    // left to the next page, so paging neither repeats nor skips a run.
    void mergeStoredRuns();
    // Selects the run and, when its records still point at spilled data,
    // reads that data in.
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
        std::optional<qint64> count;
        QString runsError;
        QString countError;
    };

    void setHasMoreRuns(bool value);
    void firstPageRead(const Page& page, const std::function<void()>& then);
    void morePageRead(const Page& page);
    void storedRunsRead(const Page& page);
    // The oldest run on show that is stored: the live run's placeholder
    // heads the list while it runs but is not.
    std::optional<ExecutionRun> oldestStoredRun() const;
    qint64 storedRunCount(const QList<ExecutionRun>& runs) const;
    std::optional<Payload> lastInput(const QUuid& nodeID) const;

    ExecutionStore& m_store;
    BackgroundQueue& m_reads;  // one thread: reads in the order asked
    QUuid m_workflowID;
    int m_loads = 0;
    bool m_pageLoading = false;

    QList<ExecutionRun> m_runs;
    std::optional<ExecutionRun> m_lastRun;
    std::optional<QUuid> m_selectedRunID;
    std::optional<QUuid> m_liveRunID;
    qint64 m_totalRunCount = 0;
    bool m_hasMoreRuns = false;
};
