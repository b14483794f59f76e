#pragma once

#include "store/databaseerror.h"

#include <expected>

class DatabaseSession;

// The database's tables, exactly as every file has them. A new file gets the
// six tables; migrateSchema() then adds the columns and indexes that later
// versions introduced, so a new file and an upgraded old one end up alike.

// Turns on the write-ahead log and foreign keys. Neither can change inside a
// transaction, so this runs before the tables are made.
[[nodiscard]] std::expected<void, DatabaseError> configureConnection(DatabaseSession& session);

// Creates the tables workflows, nodes, connections, executions, flow_folders
// and deleted_workflows when missing.
[[nodiscard]] std::expected<void, DatabaseError> createSchema(DatabaseSession& session);

// Adds each missing column of workflows (is_enabled, is_favorite, folder_id,
// allow_agent_runs, result_node_id, is_locked, in that order) and of nodes
// (is_disabled), then the two indexes of executions. Columns added before a
// failure stay added.
[[nodiscard]] std::expected<void, DatabaseError> migrateSchema(DatabaseSession& session);
