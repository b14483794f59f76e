#include "store/executionstore.h"

#include "model/uuidtext.h"
#include "platform/appdatadirectory.h"
#include "store/databasemanager.h"
#include "store/executionhistoryindex.h"
#include "store/executionrecorddocument.h"
#include "store/runblobfiles.h"
#include "store/sqlstatement.h"
#include "store/storedtime.h"
#include "store/workflowrows.h"

#include <QDir>
#include <QSet>

#include <algorithm>

namespace {

QString defaultBlobRoot()
{
    return QDir(appDataFolder()).filePath(QStringLiteral("execution-blobs"));
}

// Stored end times of 0 or less (and NULL) mean the run had none.
std::optional<QDateTime> endTimeFrom(const SqlStatement& row, int column)
{
    const double seconds = row.columnDouble(column);
    if (seconds > 0)
        return timeFromStored(seconds);
    return std::nullopt;
}

QString statusFrom(const SqlStatement& row, int column)
{
    return row.columnText(column).value_or(QStringLiteral("unknown"));
}

// What the sixth column of a run summary's row holds.
enum class SummaryTail { results, flowName };

// A run's summary from a row that selects the run's id, flow id, start time,
// end time and status, then its results document or, where the query joins
// it in, the flow's name. A row without a readable id is logged and gives
// none.
std::optional<ExecutionRunSummary> summaryFrom(const SqlStatement& row, SummaryTail tail)
{
    const auto id = row.columnId(0);
    const auto flowID = row.columnId(1);
    if (!id || !flowID) {
        logUnreadableRow("executions", row, 0);
        return std::nullopt;
    }
    ExecutionRunSummary summary{*id, *flowID, timeFromStored(row.columnDouble(2)), endTimeFrom(row, 3),
                                statusFrom(row, 4), std::nullopt, std::nullopt};
    (tail == SummaryTail::results ? summary.resultsJSON : summary.workflowName) = row.columnText(5);
    return summary;
}

std::expected<QHash<QUuid, qint64>, DatabaseError> countsPerFlow(DatabaseSession& session, const QString& sql)
{
    QHash<QUuid, qint64> counts;
    auto done = session.forEachRow(sql, [&](const SqlStatement& row) {
        if (const auto flowID = row.columnId(0))
            counts.insert(*flowID, row.columnInt64(1));
        else
            logUnreadableRow("executions", row, 0);
    });
    if (!done)
        return std::unexpected(done.error());
    return counts;
}

// The ids of the runs a query selects (column 0), rows without a valid id left out.
template <typename... Values>
std::expected<QList<QUuid>, DatabaseError> selectIDs(DatabaseSession& session, const QString& sql,
                                                     const Values&... values)
{
    QList<QUuid> ids;
    auto done = session.forEachRow(sql, [&](const SqlStatement& row) {
        if (const auto id = row.columnId(0))
            ids.append(*id);
        else
            logUnreadableRow("executions", row, 0);
    }, values...);
    if (!done)
        return std::unexpected(done.error());
    return ids;
}

// The run summaries (with their results) of the runs whose rows `filter`
// (what follows FROM executions) selects, in its order.
template <typename... Values>
std::expected<QList<ExecutionRunSummary>, DatabaseError> selectSummaries(DatabaseSession& session,
                                                                         const QString& filter,
                                                                         const Values&... values)
{
    QList<ExecutionRunSummary> summaries;
    auto done = session.forEachRow(
        QStringLiteral("SELECT id, workflow_id, start_time, end_time, status, results_json FROM executions ") + filter,
        [&](const SqlStatement& row) {
            if (auto summary = summaryFrom(row, SummaryTail::results))
                summaries.append(std::move(*summary));
        },
        values...);
    if (!done)
        return std::unexpected(done.error());
    return summaries;
}

// A run's row, and a placeholder row for its flow when the flow was never
// stored; inside the caller's transaction.
std::expected<void, DatabaseError> writeRunRows(DatabaseSession& session, const ExecutionRun& run,
                                                const QString& document)
{
    auto flowRow = session.prepare(QStringLiteral(
        "INSERT OR IGNORE INTO workflows (id, name, created_at, updated_at)\n"
        "VALUES (?1, 'Untitled', ?2, ?2)"));
    if (!flowRow)
        return std::unexpected(flowRow.error());
    flowRow->bindId(1, run.workflowID).bindTime(2, run.startTime);
    if (auto done = flowRow->run(); !done)
        return done;

    auto runRow = session.prepare(QStringLiteral(
        "INSERT OR REPLACE INTO executions (id, workflow_id, start_time, end_time, status, results_json)\n"
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)"));
    if (!runRow)
        return std::unexpected(runRow.error());
    runRow->bindId(1, run.id)
        .bindId(2, run.workflowID)
        .bindTime(3, run.startTime)
        .bindDouble(4, run.endTime ? storedTime(*run.endTime) : 0.0)
        .bindText(5, runStatusWord(run.status))
        .bindText(6, document);
    return runRow->run();
}

} // namespace

ExecutionStore::ExecutionStore(DatabaseManager& db, const std::optional<QString>& blobRoot,
                               const std::optional<QString>& childSpillRoot)
    : m_db(db)
    , m_blobRoot(blobRoot ? *blobRoot : defaultBlobRoot())
    , m_childSpillRoot(childSpillRoot ? *childSpillRoot : defaultChildSpillRoot())
{
}

QString ExecutionStore::databasePath() const
{
    return m_db.path();
}

QString ExecutionStore::defaultChildSpillRoot()
{
    return QDir(appDataFolder()).filePath(QStringLiteral("run-ferrowisp-blobs"));
}

void ExecutionStore::removeRunFolders(const QUuid& runID)
{
    removeRunBlobFolder(m_blobRoot, runID);
    removeRunBlobFolder(m_childSpillRoot, runID);
}

std::expected<DatabaseSession, DatabaseError> ExecutionStore::openSession()
{
    auto session = m_db.session();
    if (session && !m_indexEnsured) {
        ensureExecutionHistoryIndex(*session);
        // Run values spilled by an older version or under a wide umask are
        // made this user's alone when the store is first opened.
        tightenPrivateTree(m_blobRoot);
        tightenPrivateTree(m_childSpillRoot);
        m_indexEnsured = true;
    }
    return session;
}

template <typename Body>
auto ExecutionStore::withSession(Body&& body) -> std::invoke_result_t<Body&, DatabaseSession&>
{
    using Result = std::invoke_result_t<Body&, DatabaseSession&>;
    std::lock_guard lock(m_mutex);
    auto session = openSession();
    if (!session)
        return Result(std::unexpect, session.error());
    return body(*session);
}

ExecutionStore& ExecutionStore::shared()
{
    static ExecutionStore store(DatabaseManager::shared());
    return store;
}

std::expected<void, DatabaseError> ExecutionStore::save(const ExecutionRun& run)
{
    return save(QList<ExecutionRun>{run});
}

std::expected<void, DatabaseError> ExecutionStore::save(const QList<ExecutionRun>& runs)
{
    std::lock_guard lock(m_mutex);
    auto session = openSession();
    if (!session)
        return std::unexpected(session.error());

    // Blob files are written before the rows, so a saved row never names a
    // file that is not there yet.
    QList<QString> documents;
    for (const ExecutionRun& run : runs) {
        auto document = encodeResultsDocument(run.nodeResults, runBlobFolder(m_blobRoot, run.id));
        if (!document)
            return std::unexpected(DatabaseError::encodingFailed());
        documents.append(std::move(*document));
    }

    // Every row in one transaction: a failing run row leaves no placeholder
    // flow, and no other run of the same call.
    QList<QUuid> ofDeletedFlows;
    auto saved = session->inTransaction([&]() -> std::expected<void, DatabaseError> {
        ofDeletedFlows.clear();
        for (qsizetype i = 0; i < runs.size(); ++i) {
            // The user deleted the flow while the run went on: its runs went
            // with it, and this one follows them rather than bring the flow
            // back as a placeholder. Checked inside the write transaction, so
            // a deletion lands either wholly before it or wholly after the
            // rows it writes.
            auto deleted = isDeletedFlow(*session, runs.at(i).workflowID);
            if (!deleted)
                return std::unexpected(deleted.error());
            if (*deleted) {
                ofDeletedFlows.append(runs.at(i).id);
                continue;
            }
            if (auto written = writeRunRows(*session, runs.at(i), documents.at(i)); !written)
                return written;
        }
        return {};
    });
    if (saved) {
        for (const QUuid& id : std::as_const(ofDeletedFlows))
            removeRunFolders(id);
    }
    return saved;
}

std::expected<void, QString> ExecutionStore::saveRun(const ExecutionRun& run)
{
    auto saved = save(run);
    if (!saved)
        return std::unexpected(saved.error().errorDescription());
    return {};
}

ExecutionRun ExecutionStore::loadBlobs(const ExecutionRun& run) const
{
    std::lock_guard lock(m_mutex);
    ExecutionRun loaded = run;
    const QString folder = runBlobFolder(m_blobRoot, run.id);
    for (auto it = loaded.nodeResults.begin(); it != loaded.nodeResults.end(); ++it) {
        it.value().inputPayload = resolveBlobRefs(it.value().inputPayload, folder);
        it.value().outputPayload = resolveBlobRefs(it.value().outputPayload, folder);
    }
    return loaded;
}

ExecutionRun ExecutionStore::makeRun(const ExecutionRunSummary& summary, const WallClock& clock)
{
    ExecutionRun run;
    run.id = summary.id;
    run.workflowID = summary.workflowID;
    run.startTime = summary.startTime;
    run.endTime = summary.endTime;
    run.status = runStatusFromWord(summary.status);
    if (summary.resultsJSON)
        run.nodeResults = decodeResultsDocument(*summary.resultsJSON, summary.endTime,
                                                clock.now());
    return run;
}

std::expected<QList<ExecutionRunSummary>, DatabaseError> ExecutionStore::runs(const QUuid& workflowID,
                                                                              qint64 limit, qint64 offset)
{
    return withSession([&](DatabaseSession& session) {
        return selectSummaries(session,
                               QStringLiteral("WHERE workflow_id = ?1 ORDER BY start_time DESC, id DESC LIMIT ?2 OFFSET ?3"),
                               workflowID, limit, offset);
    });
}

std::expected<QList<ExecutionRunSummary>, DatabaseError> ExecutionStore::runsBefore(const QUuid& workflowID,
                                                                                    const QDateTime& startTime,
                                                                                    const QUuid& runID, qint64 limit)
{
    return withSession([&](DatabaseSession& session) {
        return selectSummaries(session,
                               QStringLiteral("WHERE workflow_id = ?1 AND (start_time < ?2 OR (start_time = ?2 AND id < ?3)) "
                                              "ORDER BY start_time DESC, id DESC LIMIT ?4"),
                               workflowID, storedTime(startTime), runID, limit);
    });
}

std::expected<QList<ExecutionRunSummary>, DatabaseError> ExecutionStore::runsAfter(const QUuid& workflowID,
                                                                                   const QDateTime& startTime,
                                                                                   const QUuid& runID, qint64 limit)
{
    return withSession([&](DatabaseSession& session) {
        return selectSummaries(session,
                               QStringLiteral("WHERE workflow_id = ?1 AND (start_time > ?2 OR (start_time = ?2 AND id > ?3)) "
                                              "ORDER BY start_time DESC, id DESC LIMIT ?4"),
                               workflowID, storedTime(startTime), runID, limit);
    });
}

std::expected<std::optional<ExecutionRunSummary>, DatabaseError> ExecutionStore::run(const QUuid& id)
{
    return withSession([&](DatabaseSession& session) -> std::expected<std::optional<ExecutionRunSummary>, DatabaseError> {
        std::optional<ExecutionRunSummary> found;
        auto done = session.forEachRow(
            QStringLiteral("SELECT id, workflow_id, start_time, end_time, status, results_json FROM executions "
                           "WHERE id = ?1 LIMIT 1"),
            [&](const SqlStatement& row) { found = summaryFrom(row, SummaryTail::results); },
            id);
        if (!done)
            return std::unexpected(done.error());
        return found;
    });
}

std::expected<QList<QUuid>, DatabaseError> ExecutionStore::runIDs(const QUuid& workflowID)
{
    return withSession([&](DatabaseSession& session) {
        return selectIDs(session, QStringLiteral("SELECT id FROM executions WHERE workflow_id = ?1"), workflowID);
    });
}

std::expected<qint64, DatabaseError> ExecutionStore::runCount(const QUuid& workflowID)
{
    return withSession([&](DatabaseSession& session) -> std::expected<qint64, DatabaseError> {
        qint64 count = 0;
        auto done = session.forEachRow(QStringLiteral("SELECT COUNT(*) FROM executions WHERE workflow_id = ?1"),
                                       [&](const SqlStatement& row) { count = row.columnInt64(0); }, workflowID);
        if (!done)
            return std::unexpected(done.error());
        return count;
    });
}

std::expected<QList<ExecutionRunSummary>, DatabaseError> ExecutionStore::recentRuns(qint64 limit)
{
    return withSession([&](DatabaseSession& session) -> std::expected<QList<ExecutionRunSummary>, DatabaseError> {
        QList<ExecutionRunSummary> recent;
        auto done = session.forEachRow(
            QStringLiteral("SELECT e.id, e.workflow_id, e.start_time, e.end_time, e.status, w.name\n"
                           "FROM executions e\n"
                           "LEFT JOIN workflows w ON w.id = e.workflow_id\n"
                           "ORDER BY e.start_time DESC LIMIT ?1"),
            [&](const SqlStatement& row) {
                if (auto summary = summaryFrom(row, SummaryTail::flowName))
                    recent.append(std::move(*summary));
            },
            limit);
        if (!done)
            return std::unexpected(done.error());
        return recent;
    });
}

std::expected<QHash<QUuid, QList<RunStatusSample>>, DatabaseError> ExecutionStore::recentStatusSamples(
    qint64 perFlow)
{
    std::lock_guard lock(m_mutex);
    auto session = openSession();
    if (!session)
        return std::unexpected(session.error());
    if (perFlow <= 0)
        return QHash<QUuid, QList<RunStatusSample>>();   // a LIMIT below 0 would mean no limit
    // The newest runs of each flow through the (workflow_id, start_time) index,
    // in one statement: a window function over every run reads all rows and
    // gets slow with a long history.
    QHash<QUuid, QList<RunStatusSample>> samples;
    auto done = session->forEachRow(
        QStringLiteral("SELECT e.workflow_id, e.status, e.start_time, e.end_time\n"
                       "FROM (SELECT DISTINCT workflow_id AS flow FROM executions) f\n"
                       "JOIN executions e ON e.rowid IN (\n"
                       "    SELECT rowid FROM executions WHERE workflow_id = f.flow ORDER BY start_time DESC LIMIT ?1\n"
                       ")\n"
                       "ORDER BY e.workflow_id, e.start_time DESC"),
        [&](const SqlStatement& row) {
            const auto flowID = row.columnId(0);
            if (!flowID)
                return logUnreadableRow("executions", row, 0);
            samples[*flowID].append({statusFrom(row, 1), timeFromStored(row.columnDouble(2)), endTimeFrom(row, 3)});
        },
        perFlow);
    if (!done)
        return std::unexpected(done.error());
    return samples;
}

std::expected<QHash<QUuid, qint64>, DatabaseError> ExecutionStore::runCounts()
{
    return withSession([](DatabaseSession& session) {
        return countsPerFlow(session, QStringLiteral("SELECT workflow_id, COUNT(*) FROM executions GROUP BY workflow_id"));
    });
}

std::expected<QHash<QUuid, qint64>, DatabaseError> ExecutionStore::failureCounts()
{
    return withSession([](DatabaseSession& session) {
        return countsPerFlow(session, QStringLiteral("SELECT workflow_id, COUNT(*) FROM executions "
                                                     "WHERE status = 'failed' GROUP BY workflow_id"));
    });
}

std::expected<void, DatabaseError> ExecutionStore::deleteRuns(const QUuid& workflowID)
{
    std::lock_guard lock(m_mutex);
    auto session = openSession();
    if (!session)
        return std::unexpected(session.error());
    const auto ids = selectIDs(*session, QStringLiteral("SELECT id FROM executions WHERE workflow_id = ?1"), workflowID);
    if (!ids)
        return std::unexpected(ids.error());
    for (const QUuid& id : *ids)
        removeRunFolders(id);
    auto remove = session->prepare(QStringLiteral("DELETE FROM executions WHERE workflow_id = ?1"));
    if (!remove)
        return std::unexpected(remove.error());
    remove->bindId(1, workflowID);
    return remove->run();
}

void ExecutionStore::removeRunFolders(const QList<QUuid>& runIDs)
{
    std::lock_guard lock(m_mutex);
    for (const QUuid& id : runIDs)
        removeRunFolders(id);
}

std::expected<void, DatabaseError> ExecutionStore::deleteOrphanedRuns()
{
    std::lock_guard lock(m_mutex);
    auto session = openSession();
    if (!session)
        return std::unexpected(session.error());
    const auto ids = selectIDs(*session, QStringLiteral("SELECT id FROM executions\n"
                                                        "WHERE workflow_id NOT IN (SELECT id FROM workflows)"));
    if (!ids)
        return std::unexpected(ids.error());
    for (const QUuid& id : *ids)
        removeRunFolders(id);
    if (auto deleted = session->execute(QStringLiteral("DELETE FROM executions\n"
                                                       "WHERE workflow_id NOT IN (SELECT id FROM workflows)"));
        !deleted)
        return deleted;
    if (auto removed = removeLeftoverRunFolders(*session, m_blobRoot, kLeftoverRunFolderAge); !removed)
        return removed;
    return removeLeftoverRunFolders(*session, m_childSpillRoot, kLeftoverChildSpillAge);
}

const QString& ExecutionStore::interruptedRunMessage()
{
    static const QString message
        = QStringLiteral("Ferrowisps ended while this run was going on, so the run did not finish.");
    return message;
}

std::expected<qint64, DatabaseError> ExecutionStore::endInterruptedRuns(const QDateTime& now)
{
    std::lock_guard lock(m_mutex);
    auto session = openSession();
    if (!session)
        return std::unexpected(session.error());
    return session->inTransaction([&]() -> std::expected<qint64, DatabaseError> {
        struct Interrupted {
            QUuid id;
            QDateTime start;
            QString results;
        };
        QList<Interrupted> interrupted;
        auto read = session->forEachRow(
            QStringLiteral("SELECT id, start_time, results_json FROM executions WHERE status = 'running'"),
            [&](const SqlStatement& row) {
                if (const auto id = row.columnId(0))
                    interrupted.append({*id, timeFromStored(row.columnDouble(1)), row.columnText(2).value_or(QString())});
                else
                    logUnreadableRow("executions", row, 0);
            });
        if (!read)
            return std::unexpected(read.error());
        auto update = session->prepare(QStringLiteral(
            "UPDATE executions SET status = ?2, end_time = ?3, results_json = ?4 WHERE id = ?1 AND status = 'running'"));
        if (!update)
            return std::unexpected(update.error());
        for (const Interrupted& run : std::as_const(interrupted)) {
            QHash<QUuid, NodeExecutionRecord> records = decodeResultsDocument(run.results, std::nullopt, now);
            // The last moment the run is known to have gone on: a restart
            // days later says nothing of how long it ran.
            QDateTime end = run.start;
            for (const NodeExecutionRecord& record : std::as_const(records))
                end = std::max({end, record.startTime, record.endTime.value_or(record.startTime)});
            end = std::min(end, std::max(now, run.start));
            bool told = false;
            for (NodeExecutionRecord& record : records) {
                if (record.endTime)
                    continue;
                record.endTime = end;
                record.status = NodeExecutionStatus::failed(interruptedRunMessage());
                record.error = interruptedRunMessage();
                told = true;
            }
            if (!told) {
                NodeExecutionRecord record
                    = NodeExecutionRecord::started(QUuid::createUuid(), QStringLiteral("Ferrowisps"), QString(), end);
                record.endTime = end;
                record.status = NodeExecutionStatus::failed(interruptedRunMessage());
                record.error = interruptedRunMessage();
                records.insert(record.nodeID, record);
            }
            // Values spilled to files stay references: nothing is spilled again.
            auto document = encodeResultsDocument(records, runBlobFolder(m_blobRoot, run.id));
            if (!document)
                return std::unexpected(DatabaseError::encodingFailed());
            update->reset();
            update->bindId(1, run.id)
                .bindText(2, runStatusWord(ExecutionRunStatus::Failed))
                .bindTime(3, end)
                .bindText(4, *document);
            if (auto done = update->run(); !done)
                return std::unexpected(done.error());
        }
        return qint64(interrupted.size());
    });
}

std::expected<void, DatabaseError> ExecutionStore::removeLeftoverRunFolders(DatabaseSession& session,
                                                                         const QString& root,
                                                                         std::chrono::system_clock::duration age)
{
    // Folders whose run row went without this store (a deleted flow row takes
    // its runs along by its foreign key) are removed too, but only once they
    // are older than any save can take: a save writes its blob files before
    // its row, so a young folder without a row may be a save in progress, in
    // this process or in another one. Only folders named like a run id are
    // looked at.
    const QStringList folders = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System);
    const auto now = std::chrono::system_clock::now();
    QList<QUuid> candidates;
    for (const QString& name : folders) {
        const auto id = parseStoredId(name);
        if (!id || uuidText(*id) != name)
            continue;
        const auto modified = runBlobFolderModified(root, *id);
        if (modified && now - *modified >= age)
            candidates.append(*id);
    }
    if (candidates.isEmpty())
        return {};
    // Rows are checked and folders removed under the database's write lock,
    // so no other process commits a row for one of them in between.
    return session.inTransaction([&]() -> std::expected<void, DatabaseError> {
        auto exists = session.prepare(QStringLiteral("SELECT 1 FROM executions WHERE id = ?1"));
        if (!exists)
            return std::unexpected(exists.error());
        for (const QUuid& id : candidates) {
            exists->reset();
            exists->bindId(1, id);
            auto hasRow = exists->step();
            if (!hasRow)
                return std::unexpected(hasRow.error());
            if (!*hasRow)
                removeRunBlobFolder(root, id);
        }
        return {};
    });
}
