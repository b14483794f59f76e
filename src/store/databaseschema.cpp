#include "store/databaseschema.h"

#include "store/databasesession.h"

#include <QSet>
#include <QString>

namespace {

const char* const connectionStatements[] = {
    "PRAGMA journal_mode=WAL",
    "PRAGMA foreign_keys=ON",
};

const char* const createStatements[] = {
    "CREATE TABLE IF NOT EXISTS workflows (\n"
    "    id TEXT PRIMARY KEY,\n"
    "    name TEXT NOT NULL,\n"
    "    created_at REAL NOT NULL,\n"
    "    updated_at REAL NOT NULL\n"
    ")",
    "CREATE TABLE IF NOT EXISTS nodes (\n"
    "    id TEXT PRIMARY KEY,\n"
    "    workflow_id TEXT NOT NULL,\n"
    "    type_id TEXT NOT NULL,\n"
    "    position_x REAL NOT NULL,\n"
    "    position_y REAL NOT NULL,\n"
    "    config_json TEXT,\n"
    "    custom_name TEXT,\n"
    "    FOREIGN KEY (workflow_id) REFERENCES workflows(id) ON DELETE CASCADE\n"
    ")",
    "CREATE TABLE IF NOT EXISTS connections (\n"
    "    id TEXT PRIMARY KEY,\n"
    "    workflow_id TEXT NOT NULL,\n"
    "    source_node_id TEXT NOT NULL,\n"
    "    source_port_id TEXT NOT NULL,\n"
    "    target_node_id TEXT NOT NULL,\n"
    "    target_port_id TEXT NOT NULL,\n"
    "    FOREIGN KEY (workflow_id) REFERENCES workflows(id) ON DELETE CASCADE\n"
    ")",
    "CREATE TABLE IF NOT EXISTS executions (\n"
    "    id TEXT PRIMARY KEY,\n"
    "    workflow_id TEXT NOT NULL,\n"
    "    start_time REAL NOT NULL,\n"
    "    end_time REAL,\n"
    "    status TEXT NOT NULL,\n"
    "    results_json TEXT,\n"
    "    FOREIGN KEY (workflow_id) REFERENCES workflows(id) ON DELETE CASCADE\n"
    ")",
    "CREATE TABLE IF NOT EXISTS flow_folders (\n"
    "    id TEXT PRIMARY KEY,\n"
    "    name TEXT NOT NULL,\n"
    "    color_hex TEXT NOT NULL DEFAULT '#4B9DFF',\n"
    "    sort_order INTEGER NOT NULL DEFAULT 0,\n"
    "    created_at REAL NOT NULL,\n"
    "    updated_at REAL NOT NULL\n"
    ")",
    // The ids of the flows the user deleted. A run that ends after its
    // flow's deletion, or a copy of the flow saved late, never writes a row
    // under such an id again, whatever process holds the copy.
    "CREATE TABLE IF NOT EXISTS deleted_workflows (\n"
    "    id TEXT PRIMARY KEY COLLATE NOCASE,\n"
    "    deleted_at REAL NOT NULL\n"
    ")",
};

struct AddedColumn {
    const char* column;
    const char* statement;
};

const AddedColumn workflowColumns[] = {
    {"is_enabled", "ALTER TABLE workflows ADD COLUMN is_enabled INTEGER NOT NULL DEFAULT 0"},
    {"is_favorite", "ALTER TABLE workflows ADD COLUMN is_favorite INTEGER NOT NULL DEFAULT 0"},
    {"folder_id",
     "ALTER TABLE workflows ADD COLUMN folder_id TEXT REFERENCES flow_folders(id) ON DELETE SET NULL"},
    {"allow_agent_runs",
     "ALTER TABLE workflows ADD COLUMN allow_agent_runs INTEGER NOT NULL DEFAULT 0"},
    {"result_node_id", "ALTER TABLE workflows ADD COLUMN result_node_id TEXT"},
    {"is_locked", "ALTER TABLE workflows ADD COLUMN is_locked INTEGER NOT NULL DEFAULT 0"},
    // Counted up by each whole-flow save; saved_by names the live object
    // that wrote it last. A stored flow of an older file starts at 0.
    {"revision", "ALTER TABLE workflows ADD COLUMN revision INTEGER NOT NULL DEFAULT 0"},
    {"saved_by", "ALTER TABLE workflows ADD COLUMN saved_by TEXT"},
    // The writer's edit count in the stored copy.
    {"saved_edits", "ALTER TABLE workflows ADD COLUMN saved_edits INTEGER NOT NULL DEFAULT 0"},
};

const AddedColumn nodeColumns[] = {
    {"is_disabled", "ALTER TABLE nodes ADD COLUMN is_disabled INTEGER NOT NULL DEFAULT 0"},
};

const char* const indexStatements[] = {
    "CREATE INDEX IF NOT EXISTS idx_executions_workflow_time\n"
    "ON executions(workflow_id, start_time DESC)",
    "CREATE INDEX IF NOT EXISTS idx_executions_time\n"
    "ON executions(start_time DESC)",
    // A flow's nodes and connections are read, replaced and cascaded away by
    // their flow's id; without these every such statement scans the rows of
    // every saved flow (a sub-flow call reads its targets this way).
    "CREATE INDEX IF NOT EXISTS idx_nodes_workflow ON nodes(workflow_id)",
    "CREATE INDEX IF NOT EXISTS idx_connections_workflow ON connections(workflow_id)",
};

std::expected<QSet<QString>, DatabaseError> columnNames(DatabaseSession& session, const char* table)
{
    auto statement = session.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(QLatin1String(table)));
    if (!statement)
        return std::unexpected(statement.error());
    QSet<QString> names;
    for (;;) {
        auto row = statement->step();
        if (!row)
            return std::unexpected(row.error());
        if (!*row)
            return names;
        if (auto name = statement->columnText(1))
            names.insert(*name);
    }
}

template <std::size_t N>
std::expected<void, DatabaseError> addMissingColumns(DatabaseSession& session, const char* table,
                                                     const AddedColumn (&columns)[N])
{
    auto present = columnNames(session, table);
    if (!present)
        return std::unexpected(present.error());
    for (const AddedColumn& added : columns) {
        if (present->contains(QLatin1String(added.column)))
            continue;
        if (auto done = session.execute(QLatin1String(added.statement)); !done)
            return done;
    }
    return {};
}

} // namespace

std::expected<void, DatabaseError> configureConnection(DatabaseSession& session)
{
    // Several processes opening one new file at once: the journal mode change
    // answers "database is locked" at once instead of waiting, so it is tried
    // again within the store's busy budget.
    for (const char* statement : connectionStatements) {
        if (auto done = session.executeWhileBusy(QLatin1String(statement), std::chrono::milliseconds(5000)); !done)
            return done;
    }
    return {};
}

std::expected<void, DatabaseError> createSchema(DatabaseSession& session)
{
    for (const char* statement : createStatements) {
        if (auto done = session.execute(QLatin1String(statement)); !done)
            return done;
    }
    return {};
}

std::expected<void, DatabaseError> migrateSchema(DatabaseSession& session)
{
    if (auto done = addMissingColumns(session, "workflows", workflowColumns); !done)
        return done;
    if (auto done = addMissingColumns(session, "nodes", nodeColumns); !done)
        return done;
    for (const char* statement : indexStatements) {
        if (auto done = session.execute(QLatin1String(statement)); !done)
            return done;
    }
    return {};
}
