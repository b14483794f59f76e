#pragma once

#include "engine/executionrun.h"
#include "engine/executionrunsaving.h"
#include "platform/wallclock.h"
#include "store/databaseerror.h"
#include "store/databasesession.h"
#include "store/executionrunsummary.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <chrono>
#include <expected>
#include <mutex>
#include <optional>
#include <type_traits>

class DatabaseManager;

// The history of flow runs: one `executions` row per run, its node records in
// the row's results document, and values too large for that document in blob
// files under <blobRoot>/<run id>/. One lock is held for each whole operation,
// so a save's files and rows and a deletion's folders and rows never
// interleave with another operation of this store.
class ExecutionStore final : public ExecutionRunSaving {
public:
    // `blobRoot` defaults to "execution-blobs" in the application data folder,
    // `childSpillRoot` to "run-ferrowisp-blobs" there (see
    // defaultChildSpillRoot()). Nothing is created until a value is spilled.
    explicit ExecutionStore(DatabaseManager& db, const std::optional<QString>& blobRoot = std::nullopt,
                            const std::optional<QString>& childSpillRoot = std::nullopt);

    // The application's one store, on DatabaseManager::shared().
    static ExecutionStore& shared();

    QString blobRoot() const { return m_blobRoot; }
    // The database file the store's rows are in.
    QString databasePath() const;

    // Where a run's sub-flow nodes move large child results while the run
    // goes on: one folder per run, named like the run's blob folder, which
    // goes with the run when its rows are deleted.
    static QString defaultChildSpillRoot();
    QString childSpillRoot() const { return m_childSpillRoot; }

    // Stores `run`, replacing an earlier save of the same id. A flow that was
    // never saved gets a placeholder row named "Untitled" so the run has one.
    // A run of a flow the user deleted is not stored (its value files go
    // too) and the save succeeds: the flow's runs went with it, and neither
    // the run nor a placeholder brings it back.
    [[nodiscard]] std::expected<void, DatabaseError> save(const ExecutionRun& run);
    // Stores every run of `runs` in one transaction: all of them or none.
    [[nodiscard]] std::expected<void, DatabaseError> save(const QList<ExecutionRun>& runs);
    [[nodiscard]] std::expected<void, QString> saveRun(const ExecutionRun& run) override;

    // A copy of `run` whose input and output blob references are replaced by
    // the values in their files. Never fails: a reference whose file is
    // missing, unreadable, not a value, or outside this run's folder stays.
    ExecutionRun loadBlobs(const ExecutionRun& run) const;

    // Rebuilds a run from a stored row; reads nothing but its argument, so any
    // thread may call it. Blob references stay references; a record stored
    // without a start time starts at `clock`'s now.
    static ExecutionRun makeRun(const ExecutionRunSummary& summary, const WallClock& clock = SystemClock::shared());

    // A page of one flow's runs, newest first.
    [[nodiscard]] std::expected<QList<ExecutionRunSummary>, DatabaseError> runs(const QUuid& workflowID,
                                                                               qint64 limit, qint64 offset);
    // The next page of one flow's runs older than a run already shown (its
    // start time and id), newest first. Paging by the oldest run shown, not
    // by a count of rows, never repeats or skips a run when runs are saved
    // meanwhile; runs that started at the same moment are ordered by id.
    [[nodiscard]] std::expected<QList<ExecutionRunSummary>, DatabaseError> runsBefore(const QUuid& workflowID,
                                                                                     const QDateTime& startTime,
                                                                                     const QUuid& runID, qint64 limit);
    // The newest `limit` runs of one flow that came after a run already shown
    // (its start time and id, excluded), newest first: what a live list takes
    // in above its head without reading again what it shows.
    [[nodiscard]] std::expected<QList<ExecutionRunSummary>, DatabaseError> runsAfter(const QUuid& workflowID,
                                                                                    const QDateTime& startTime,
                                                                                    const QUuid& runID, qint64 limit);
    [[nodiscard]] std::expected<std::optional<ExecutionRunSummary>, DatabaseError> run(const QUuid& id);
    [[nodiscard]] std::expected<QList<QUuid>, DatabaseError> runIDs(const QUuid& workflowID);
    [[nodiscard]] std::expected<qint64, DatabaseError> runCount(const QUuid& workflowID);
    // The newest runs of all flows, with each flow's name where its row exists.
    [[nodiscard]] std::expected<QList<ExecutionRunSummary>, DatabaseError> recentRuns(qint64 limit);
    // Up to `perFlow` newest samples of every flow that has runs.
    [[nodiscard]] std::expected<QHash<QUuid, QList<RunStatusSample>>, DatabaseError> recentStatusSamples(
        qint64 perFlow);
    [[nodiscard]] std::expected<QHash<QUuid, qint64>, DatabaseError> runCounts();
    // Runs whose status is exactly "failed", per flow.
    [[nodiscard]] std::expected<QHash<QUuid, qint64>, DatabaseError> failureCounts();

    // Deletes a flow's runs and their blob folders.
    [[nodiscard]] std::expected<void, DatabaseError> deleteRuns(const QUuid& workflowID);
    // Removes the blob folders of runs whose rows are gone already (a flow
    // row deleted with its runs): called after that deletion committed, so a
    // refused deletion never leaves runs without their values.
    void removeRunFolders(const QList<QUuid>& runIDs);
    // Deletes runs whose flow row is gone, with their blob folders, and then
    // the blob folders of runs whose rows went some other way (a flow row
    // deleted directly takes its runs with it) once they are older than
    // kLeftoverRunFolderAge, so the folder of a save in progress in any
    // process is never taken.
    [[nodiscard]] std::expected<void, DatabaseError> deleteOrphanedRuns();

    // Runs an earlier process left "running" (it ended without finishing
    // them: a crash, a kill, a power cut) end as failed with
    // interruptedRunMessage: every node record without an end fails with it,
    // and a run without such a record gets one, named "Ferrowisps", that
    // carries it. A run's end is the last moment it is known to have gone on
    // (its start or its newest node time); `now` only bounds it. Called once
    // at start-up, before this process records a run of its own. Answers how
    // many runs were ended.
    [[nodiscard]] std::expected<qint64, DatabaseError> endInterruptedRuns(const QDateTime& now);
    static const QString& interruptedRunMessage();

    // How old a run folder without a row must be before it counts as left
    // over: far longer than any save takes.
    static constexpr std::chrono::minutes kLeftoverRunFolderAge{10};
    // A run writes child results while it goes on, long before its row may
    // exist, so its folder counts as left over only after a day.
    static constexpr std::chrono::hours kLeftoverChildSpillAge{24};

private:
    // The database session for one operation; the first one also makes sure
    // the history's extra index exists. Called with m_mutex held.
    std::expected<DatabaseSession, DatabaseError> openSession();
    // Runs `body` (taking DatabaseSession&, returning std::expected<…,
    // DatabaseError>) as one whole operation: under the store's lock, on a
    // session of its own.
    template <typename Body>
    auto withSession(Body&& body) -> std::invoke_result_t<Body&, DatabaseSession&>;
    std::expected<void, DatabaseError> removeLeftoverRunFolders(DatabaseSession& session, const QString& root,
                                                                 std::chrono::system_clock::duration age);
    void removeRunFolders(const QUuid& runID);

    DatabaseManager& m_db;
    const QString m_blobRoot;
    const QString m_childSpillRoot;
    mutable std::mutex m_mutex;
    bool m_indexEnsured = false;
};
