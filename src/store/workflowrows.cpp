#include "store/workflowrows.h"

#include "catalog/nodetypeids.h"
#include "store/databasesession.h"
#include "store/nodeconfigjson.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace {

// The stamp never goes back: a save of a copy stamped earlier than the row (a
// clock set back, a flag written alone since) keeps the row's stamp.
const QString flowUpsert = QStringLiteral(
    "INSERT INTO workflows (id, name, created_at, updated_at, is_enabled, is_favorite, folder_id, "
    "allow_agent_runs, result_node_id, is_locked, revision, saved_by, saved_edits)\n"
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)\n"
    "ON CONFLICT(id) DO UPDATE SET\n"
    "    name = excluded.name,\n"
    "    updated_at = MAX(workflows.updated_at, excluded.updated_at),\n"
    "    is_enabled = excluded.is_enabled,\n"
    "    is_favorite = excluded.is_favorite,\n"
    "    folder_id = excluded.folder_id,\n"
    "    allow_agent_runs = excluded.allow_agent_runs,\n"
    "    result_node_id = excluded.result_node_id,\n"
    "    is_locked = excluded.is_locked,\n"
    "    revision = excluded.revision,\n"
    "    saved_by = excluded.saved_by,\n"
    "    saved_edits = excluded.saved_edits");

const QString nodeInsert = QStringLiteral(
    "INSERT INTO nodes (id, workflow_id, type_id, position_x, position_y, config_json, custom_name, "
    "is_disabled)\n"
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");

const QString connectionInsert = QStringLiteral(
    "INSERT INTO connections (id, workflow_id, source_node_id, source_port_id, target_node_id, "
    "target_port_id)\n"
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");

// SQLite stores a NaN as NULL, which the NOT NULL columns refuse: a
// coordinate that is not finite is stored as 0, whoever made the snapshot.
double finiteCoordinate(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

std::expected<void, DatabaseError> runWithId(DatabaseSession& session, const QString& sql, const QUuid& id)
{
    auto statement = session.prepare(sql);
    if (!statement)
        return std::unexpected(statement.error());
    return statement->bindId(1, id).run();
}

// The row's revision, its last whole-flow writer and that writer's edit
// count in it; none when no row has the id.
struct StoredRevision {
    qint64 revision = 0;
    std::optional<QString> savedBy;
    quint64 savedEdits = 0;
};

std::expected<std::optional<StoredRevision>, DatabaseError> storedRevision(DatabaseSession& session,
                                                                           const QUuid& id)
{
    auto statement =
        session.prepare(QStringLiteral("SELECT revision, saved_by, saved_edits FROM workflows WHERE id = ?1"));
    if (!statement)
        return std::unexpected(statement.error());
    statement->bindId(1, id);
    auto hasRow = statement->step();
    if (!hasRow)
        return std::unexpected(hasRow.error());
    if (!*hasRow)
        return std::optional<StoredRevision>();
    return StoredRevision{statement->columnInt64(0), statement->columnText(1),
                          quint64(std::max<qint64>(0, statement->columnInt64(2)))};
}

// Writes the flow as `revision`, saved by `savedBy` (none for a writer
// that is no live object).
std::expected<void, DatabaseError> writeRowsInTransaction(DatabaseSession& session, const WorkflowSnapshot& flow,
                                                          qint64 revision, const QString& savedBy)
{
    auto upsert = session.prepare(flowUpsert);
    if (!upsert)
        return std::unexpected(upsert.error());
    upsert->bindId(1, flow.id)
        .bindText(2, flow.name)
        .bindTime(3, flow.createdAt)
        .bindTime(4, flow.updatedAt)
        .bindBool(5, flow.isEnabled)
        .bindBool(6, flow.isFavorite)
        .bindOptionalId(7, flow.folderID)
        .bindBool(8, flow.allowAgentRuns)
        .bindOptionalId(9, flow.resultNodeID)
        .bindBool(10, flow.isLocked)
        .bindInt64(11, revision)
        .bindOptionalText(12, savedBy.isEmpty() ? std::nullopt : std::optional<QString>(savedBy))
        .bindInt64(13, savedBy.isEmpty() ? 0 : qint64(flow.basis.edits));
    if (auto done = upsert->run(); !done)
        return done;

    // The row is updated in place, never deleted, so the flow's runs stay.
    if (auto done = runWithId(session, QStringLiteral("DELETE FROM nodes WHERE workflow_id = ?1"), flow.id); !done)
        return done;
    if (auto done = runWithId(session, QStringLiteral("DELETE FROM connections WHERE workflow_id = ?1"), flow.id);
        !done)
        return done;

    // One compiled statement per table, run again with each row's values.
    auto insertNode = session.prepare(nodeInsert);
    if (!insertNode)
        return std::unexpected(insertNode.error());
    for (const WorkflowNodeData& node : flow.nodes) {
        insertNode->reset();
        insertNode->bindId(1, node.id)
            .bindId(2, flow.id)
            .bindText(3, node.typeID)
            .bindDouble(4, finiteCoordinate(node.position.x()))
            .bindDouble(5, finiteCoordinate(node.position.y()))
            .bindUtf8(6, nodeConfigJson(node.config))
            .bindOptionalText(7, node.customName)
            .bindBool(8, node.isDisabled);
        if (auto done = insertNode->run(); !done)
            return done;
    }

    auto insertConnection = session.prepare(connectionInsert);
    if (!insertConnection)
        return std::unexpected(insertConnection.error());
    for (const Connection& connection : flow.connections) {
        insertConnection->reset();
        insertConnection->bindId(1, connection.id)
            .bindId(2, flow.id)
            .bindId(3, connection.sourceNodeID)
            .bindText(4, connection.sourcePortID)
            .bindId(5, connection.targetNodeID)
            .bindText(6, connection.targetPortID);
        if (auto done = insertConnection->run(); !done)
            return done;
    }
    return {};
}

// Finds the flow of a node or connection row by its exact workflow_id text.
// A save inserts a flow's rows together, so consecutive rows mostly name the
// same flow; the last answer is kept to spare a hash lookup per row.
class FlowFinder {
public:
    explicit FlowFinder(const QHash<QByteArray, qsizetype>& indexByID) : m_indexByID(indexByID) {}

    qsizetype operator()(QByteArrayView workflowID)
    {
        if (workflowID.isNull())
            return -1;
        if (workflowID != QByteArrayView(m_lastID)) {
            m_lastID = workflowID.toByteArray();
            m_lastIndex = m_indexByID.value(m_lastID, -1);
        }
        return m_lastIndex;
    }

private:
    const QHash<QByteArray, qsizetype>& m_indexByID;
    QByteArray m_lastID;
    qsizetype m_lastIndex = -1;
};


// Hands every row of `sql` to `read`: all flows' rows, or only the rows of
// the flows `onlyIDs` names (`column IN (?1, ?2, …)`, the ids bound).
template <typename Read>
std::expected<void, DatabaseError> forEachFlowRow(DatabaseSession& session, const QString& sql,
                                                  const QString& column, const std::optional<QList<QUuid>>& onlyIDs,
                                                  Read&& read)
{
    if (!onlyIDs)
        return session.forEachRow(sql.arg(QString()), read);
    QString placeholders;
    for (qsizetype i = 1; i <= onlyIDs->size(); ++i)
        placeholders += (i > 1 ? QStringLiteral(", ?") : QStringLiteral("?")) + QString::number(i);
    auto statement = session.prepare(sql.arg(QStringLiteral(" WHERE ") + column + QStringLiteral(" IN (") + placeholders + u')'));
    if (!statement)
        return std::unexpected(statement.error());
    for (qsizetype i = 0; i < onlyIDs->size(); ++i)
        statement->bindId(int(i + 1), onlyIDs->at(i));
    for (;;) {
        auto hasRow = statement->step();
        if (!hasRow)
            return std::unexpected(hasRow.error());
        if (!*hasRow)
            return {};
        read(std::as_const(*statement));
    }
}

std::expected<void, DatabaseError> readFlows(DatabaseSession& session, const std::optional<QList<QUuid>>& onlyIDs,
                                             QList<WorkflowSnapshot>& flows,
                                             QHash<QByteArray, qsizetype>& indexByID)
{
    // A flow's id is found in either letter case.
    const QString sql = QStringLiteral("SELECT id, name, created_at, updated_at, is_enabled, is_favorite, "
                                       "folder_id, allow_agent_runs, result_node_id, is_locked, revision FROM "
                                       "workflows%1 ORDER BY updated_at DESC");
    const auto read = [&](const SqlStatement& row) {
        const auto id = row.columnId(0);
        const auto name = row.columnText(1);
        if (!id || !name)
            return logUnreadableRow("workflows", row, 0);
        WorkflowSnapshot flow;
        flow.id = *id;
        flow.name = *name;
        flow.createdAt = row.columnTime(2);
        flow.updatedAt = row.columnTime(3);
        flow.isEnabled = row.columnDouble(4) != 0.0;
        flow.isFavorite = row.columnDouble(5) != 0.0;
        flow.folderID = row.columnId(6);
        flow.allowAgentRuns = row.columnDouble(7) != 0.0;
        flow.resultNodeID = row.columnId(8);
        flow.isLocked = row.columnDouble(9) != 0.0;
        flow.basis.revision = row.columnInt64(10);
        indexByID.insert(flow.id.toByteArray(QUuid::WithoutBraces).toUpper(), flows.size());
        flows.append(std::move(flow));
    };
    return forEachFlowRow(session, sql, QStringLiteral("id COLLATE NOCASE"), onlyIDs, read);
}

std::expected<void, DatabaseError> readNodes(DatabaseSession& session, const std::optional<QList<QUuid>>& onlyIDs,
                                             QList<WorkflowSnapshot>& flows, FlowFinder& findFlow)
{
    const QString sql = QStringLiteral("SELECT workflow_id, id, type_id, position_x, position_y, "
                                       "config_json, custom_name, is_disabled FROM nodes%1");
    const auto read = [&](const SqlStatement& row) {
        const qsizetype owner = findFlow(row.columnBytes(0));
        const auto id = row.columnId(1);
        const auto typeID = row.columnText(2);
        if (owner < 0 || !id || !typeID)
            return logUnreadableRow("nodes", row, 1);
        WorkflowNodeData node;
        node.id = *id;
        node.typeID = currentNodeTypeID(*typeID);
        node.position = QPointF(row.columnDouble(3), row.columnDouble(4));
        node.config = nodeConfigFromJson(row.columnBytes(5));
        node.customName = row.columnText(6);
        node.isDisabled = row.columnDouble(7) != 0.0;
        flows[owner].nodes.insert(node.id, std::move(node));
    };
    return forEachFlowRow(session, sql, QStringLiteral("workflow_id"), onlyIDs, read);
}

std::expected<void, DatabaseError> readConnections(DatabaseSession& session, const std::optional<QList<QUuid>>& onlyIDs,
                                                   QList<WorkflowSnapshot>& flows, FlowFinder& findFlow)
{
    const QString sql = QStringLiteral("SELECT workflow_id, id, source_node_id, source_port_id, "
                                       "target_node_id, target_port_id FROM connections%1");
    const auto read = [&](const SqlStatement& row) {
        const qsizetype owner = findFlow(row.columnBytes(0));
        const auto id = row.columnId(1);
        const auto source = row.columnId(2);
        const auto sourcePort = row.columnText(3);
        const auto target = row.columnId(4);
        const auto targetPort = row.columnText(5);
        if (owner < 0 || !id || !source || !sourcePort || !target || !targetPort)
            return logUnreadableRow("connections", row, 1);
        flows[owner].connections.insert(
            *id, Connection{*id, *source, currentSourcePortID(*sourcePort), *target, *targetPort});
    };
    return forEachFlowRow(session, sql, QStringLiteral("workflow_id"), onlyIDs, read);
}

} // namespace

QString currentNodeTypeID(const QString& storedTypeID)
{
    if (storedTypeID == NodeTypeID::aiTransform || storedTypeID == NodeTypeID::aiClassify
        || storedTypeID == NodeTypeID::aiSummarize)
        return NodeTypeID::aiPrompt;
    return storedTypeID;
}

QString currentSourcePortID(const QString& storedPortID)
{
    if (storedPortID == QLatin1String("outlet_category") || storedPortID == QLatin1String("outlet_summary")
        || storedPortID == QLatin1String("outlet_confidence"))
        return QStringLiteral("outlet_result");
    return storedPortID;
}

QString olderFlowCopyMessage()
{
    return QStringLiteral("the flow was changed elsewhere since it was opened; this copy was not written");
}

std::expected<bool, DatabaseError> isDeletedFlow(DatabaseSession& session, const QUuid& id)
{
    auto statement = session.prepare(QStringLiteral("SELECT 1 FROM deleted_workflows WHERE id = ?1"));
    if (!statement)
        return std::unexpected(statement.error());
    statement->bindId(1, id);
    return statement->step();
}

QString deletedFlowMessage()
{
    return QStringLiteral("the flow was deleted; this copy was not written");
}

std::expected<void, DatabaseError> deleteFlowRows(DatabaseSession& session, const QUuid& id, const QDateTime& now)
{
    return session.inTransaction([&]() -> std::expected<void, DatabaseError> {
        auto remember = session.prepare(
            QStringLiteral("INSERT OR IGNORE INTO deleted_workflows (id, deleted_at) VALUES (?1, ?2)"));
        if (!remember)
            return std::unexpected(remember.error());
        remember->bindId(1, id).bindTime(2, now);
        if (auto done = remember->run(); !done)
            return done;
        return runWithId(session, QStringLiteral("DELETE FROM workflows WHERE id = ?1"), id);
    });
}

std::expected<qint64, DatabaseError> writeFlowRows(DatabaseSession& session, const WorkflowSnapshot& flow)
{
    return session.inTransaction([&]() -> std::expected<qint64, DatabaseError> {
        auto deleted = isDeletedFlow(session, flow.id);
        if (!deleted)
            return std::unexpected(deleted.error());
        if (*deleted)
            return std::unexpected(DatabaseError::queryFailed(deletedFlowMessage()));
        auto stored = storedRevision(session, flow.id);
        if (!stored)
            return std::unexpected(stored.error());
        const qint64 base = *stored ? (*stored)->revision : 0;
        // A copy of a live object is written over what it read or wrote
        // itself: the revision it names, or a row its own later copies wrote
        // (their results may not have come back to it yet). Anything else is
        // another writer's save since, which this copy would undo. Columns
        // written alone (a flag, the folder) count no revision.
        const QString& writer = flow.basis.writer;
        if (*stored && !writer.isEmpty() && base != flow.basis.revision && (*stored)->savedBy != writer)
            return std::unexpected(DatabaseError::queryFailed(olderFlowCopyMessage()));
        // A live object's copy of a flow it read or wrote, whose row is
        // gone: the flow was deleted since (a save tried again, a run's
        // late save), and writing would bring it back.
        if (!*stored && !writer.isEmpty() && flow.basis.revision > 0)
            return std::unexpected(DatabaseError::queryFailed(deletedFlowMessage()));
        // The writer's own copy taken before the one stored (a new flow's
        // first write held up behind a load while the editor's save landed)
        // would put older edits back: the newer copy stays, and this one
        // counts as stored with it.
        if (*stored && !writer.isEmpty() && (*stored)->savedBy == writer && flow.basis.edits < (*stored)->savedEdits)
            return base;
        if (auto done = writeRowsInTransaction(session, flow, base + 1, writer); !done)
            return std::unexpected(done.error());
        return base + 1;
    });
}

std::expected<QList<qint64>, DatabaseError> writeFlowsRows(DatabaseSession& session,
                                                          const QList<WorkflowSnapshot>& flows)
{
    return session.inTransaction([&]() -> std::expected<QList<qint64>, DatabaseError> {
        QList<qint64> revisions;
        revisions.reserve(flows.size());
        for (const WorkflowSnapshot& flow : flows) {
            auto deleted = isDeletedFlow(session, flow.id);
            if (!deleted)
                return std::unexpected(deleted.error());
            if (*deleted)
                return std::unexpected(DatabaseError::queryFailed(deletedFlowMessage()));
            auto stored = storedRevision(session, flow.id);
            if (!stored)
                return std::unexpected(stored.error());
            const qint64 revision = (*stored ? (*stored)->revision : 0) + 1;
            if (auto done = writeRowsInTransaction(session, flow, revision, QString()); !done)
                return std::unexpected(done.error());
            revisions.append(revision);
        }
        return revisions;
    });
}

std::expected<QList<WorkflowSnapshot>, DatabaseError> readFlowRows(DatabaseSession& session,
                                                                const std::optional<QUuid>& onlyID)
{
    return onlyID ? readFlowRows(session, QList<QUuid>{*onlyID}) : readFlowRows(session, std::optional<QList<QUuid>>());
}

std::expected<QList<WorkflowSnapshot>, DatabaseError> readFlowRows(DatabaseSession& session,
                                                                const std::optional<QList<QUuid>>& onlyIDs)
{
    // Three queries in all, whatever the number of flows: nodes and
    // connections have no index on workflow_id, so one pass over each table
    // beats a scan per flow. Rows find their flow by the exact workflow_id
    // text (the flow's canonical upper-case id), as a per-flow query would.
    QList<WorkflowSnapshot> flows;
    if (onlyIDs && onlyIDs->isEmpty())
        return flows;
    QHash<QByteArray, qsizetype> indexByID;
    if (auto done = readFlows(session, onlyIDs, flows, indexByID); !done)
        return std::unexpected(done.error());
    FlowFinder findFlow(indexByID);
    if (auto done = readNodes(session, onlyIDs, flows, findFlow); !done)
        return std::unexpected(done.error());
    if (auto done = readConnections(session, onlyIDs, flows, findFlow); !done)
        return std::unexpected(done.error());
    return flows;
}
