// The single-column flow updates and the folder operations of WorkflowStore.
#include "store/workflowstore.h"

#include "platform/wallclock.h"
#include "model/flowfolder.h"
#include "store/databasemanager.h"
#include "store/workflowrows.h"

std::expected<void, DatabaseError> WorkflowStore::updateFlowColumn(
    const char* column, const std::function<void(SqlStatement&)>& bindValue, const QUuid& flowID, EditStamp stamp)
{
    auto session = m_db.session();
    if (!session)
        return std::unexpected(session.error());
    const bool stamped = stamp == EditStamp::Stamp;
    auto statement = session->prepare(
        (stamped ? QStringLiteral("UPDATE workflows SET %1 = ?1, updated_at = MAX(updated_at, ?2) WHERE id = ?3")
                 : QStringLiteral("UPDATE workflows SET %1 = ?1 WHERE id = ?3"))
            .arg(QLatin1String(column)));
    if (!statement)
        return std::unexpected(statement.error());
    bindValue(*statement);
    if (stamped)
        statement->bindTime(2, m_clock.now());
    statement->bindId(3, flowID);
    return statement->run();
}

std::expected<void, DatabaseError> WorkflowStore::deleteWorkflow(const QUuid& id)
{
    auto session = m_db.session();
    if (!session)
        return std::unexpected(session.error());
    return deleteFlowRows(*session, id, m_clock.now());
}

std::expected<void, DatabaseError> WorkflowStore::setEnabled(bool enabled, const QUuid& id)
{
    // Every armed flow is stored as on again at each start: stamped, the
    // library's "Updated" column and the flows' order would say that someone
    // edited them then.
    return updateFlowColumn("is_enabled", [&](SqlStatement& s) { s.bindBool(1, enabled); }, id, EditStamp::Keep);
}

std::expected<void, DatabaseError> WorkflowStore::setFavorite(bool favorite, const QUuid& id)
{
    return updateFlowColumn("is_favorite", [&](SqlStatement& s) { s.bindBool(1, favorite); }, id);
}

std::expected<void, DatabaseError> WorkflowStore::setAllowAgentRuns(bool allow, const QUuid& id)
{
    return updateFlowColumn("allow_agent_runs", [&](SqlStatement& s) { s.bindBool(1, allow); }, id);
}

std::expected<void, DatabaseError> WorkflowStore::setLocked(bool locked, const QUuid& id)
{
    return updateFlowColumn("is_locked", [&](SqlStatement& s) { s.bindBool(1, locked); }, id);
}

std::expected<void, DatabaseError> WorkflowStore::setResultNodeID(const QUuid& nodeID, const QUuid& id)
{
    return updateFlowColumn("result_node_id", [&](SqlStatement& s) { s.bindOptionalId(1, nodeID); }, id);
}

std::expected<void, DatabaseError> WorkflowStore::setFolderID(const QUuid& folderID, const QUuid& id)
{
    return updateFlowColumn("folder_id", [&](SqlStatement& s) { s.bindOptionalId(1, folderID); }, id);
}

std::expected<void, DatabaseError> WorkflowStore::saveFolder(const FlowFolder& folder)
{
    auto session = m_db.session();
    if (!session)
        return std::unexpected(session.error());
    auto statement = session->prepare(QStringLiteral(
        "INSERT INTO flow_folders (id, name, color_hex, sort_order, created_at, updated_at)\n"
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)\n"
        "ON CONFLICT(id) DO UPDATE SET\n"
        "    name = excluded.name,\n"
        "    color_hex = excluded.color_hex,\n"
        "    sort_order = excluded.sort_order,\n"
        "    updated_at = excluded.updated_at"));
    if (!statement)
        return std::unexpected(statement.error());
    statement->bindId(1, folder.id())
        .bindText(2, folder.name())
        .bindText(3, folder.colorHex())
        .bindInt64(4, folder.sortOrder())
        .bindTime(5, folder.createdAt())
        .bindTime(6, folder.updatedAt());
    return statement->run();
}

std::expected<std::vector<std::unique_ptr<FlowFolder>>, DatabaseError> WorkflowStore::loadFolders()
{
    auto session = m_db.session();
    if (!session)
        return std::unexpected(session.error());
    auto statement = session->prepare(QStringLiteral(
        "SELECT id, name, color_hex, sort_order, created_at, updated_at FROM flow_folders "
        "ORDER BY sort_order ASC, name ASC"));
    if (!statement)
        return std::unexpected(statement.error());
    std::vector<std::unique_ptr<FlowFolder>> folders;
    for (;;) {
        auto row = statement->step();
        if (!row)
            return std::unexpected(row.error());
        if (!*row)
            return folders;
        const auto id = statement->columnId(0);
        const auto name = statement->columnText(1);
        if (!id || !name) {
            logUnreadableRow("flow_folders", *statement, 0);
            continue;
        }
        // SQLite truncates a REAL toward zero and clamps it to the 64-bit
        // range when it is read as an integer; a stored integer stays exact.
        folders.push_back(std::make_unique<FlowFolder>(
            *id, *name, statement->columnText(2).value_or(FlowFolder::defaultColorHex),
            statement->columnInt64(3), statement->columnTime(4), statement->columnTime(5)));
    }
}

std::expected<void, DatabaseError> WorkflowStore::deleteFolder(const QUuid& id)
{
    auto session = m_db.session();
    if (!session)
        return std::unexpected(session.error());
    return session->inTransaction([&]() -> std::expected<void, DatabaseError> {
        auto clear = session->prepare(QStringLiteral("UPDATE workflows SET folder_id = NULL WHERE folder_id = ?1"));
        if (!clear)
            return std::unexpected(clear.error());
        if (auto done = clear->bindId(1, id).run(); !done)
            return done;
        auto remove = session->prepare(QStringLiteral("DELETE FROM flow_folders WHERE id = ?1"));
        if (!remove)
            return std::unexpected(remove.error());
        return remove->bindId(1, id).run();
    });
}

std::expected<void, DatabaseError> WorkflowStore::updateFolderColumn(const char* column, const QString& value,
                                                                     const QUuid& folderID)
{
    auto session = m_db.session();
    if (!session)
        return std::unexpected(session.error());
    auto statement = session->prepare(
        QStringLiteral("UPDATE flow_folders SET %1 = ?1, updated_at = ?2 WHERE id = ?3").arg(QLatin1String(column)));
    if (!statement)
        return std::unexpected(statement.error());
    statement->bindText(1, value).bindTime(2, m_clock.now()).bindId(3, folderID);
    return statement->run();
}

std::expected<void, DatabaseError> WorkflowStore::renameFolder(const QUuid& id, const QString& name)
{
    return updateFolderColumn("name", name, id);
}

std::expected<void, DatabaseError> WorkflowStore::setFolderColor(const QUuid& id, const QString& hex)
{
    return updateFolderColumn("color_hex", hex, id);
}
