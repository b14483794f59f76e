#pragma once

#include "model/flowfolder.h"
#include "model/workflow.h"
#include "model/workflowsnapshot.h"
#include "store/databaseerror.h"
#include "store/databasemanager.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class SqlStatement;
class WallClock;

// Keeps flows and the library's folders in the database. Holds nothing but its
// database and clock, so every component that reads or writes flows makes its
// own; all of them see the same rows, and every operation reads the database
// afresh. Each operation takes the database for its whole length, so a save
// is never interleaved with another caller's statements.
class WorkflowStore {
public:
    explicit WorkflowStore(DatabaseManager& db = DatabaseManager::shared());
    // `clock` stamps updated_at in the single-column updates.
    WorkflowStore(DatabaseManager& db, const WallClock& clock);

    // Writes the whole flow (its row, nodes and connections) in one
    // transaction, from a copy of its values taken before the first statement.
    // A stored flow keeps its created_at and its runs, and its updated_at when
    // that is the later; nodes and connections removed since the last save
    // disappear. The flow object is not touched (callers stamp updatedAt
    // themselves). A live object's copy is refused when another writer saved
    // the whole flow since the revision the copy was taken over
    // (writeFlowRows), and so is a copy of a flow the user deleted. On
    // failure the stored flow stays as it was.
    [[nodiscard]] std::expected<void, DatabaseError> save(const Workflow& flow);
    [[nodiscard]] std::expected<void, DatabaseError> save(const WorkflowSnapshot& flow);
    // The same, answering the revision stored.
    [[nodiscard]] std::expected<qint64, DatabaseError> saveRevision(const WorkflowSnapshot& flow);
    // Saves every flow in one transaction (an imported bundle): all of them
    // are stored, or none is and the error says why. Answers the revision
    // stored for each, in order.
    [[nodiscard]] std::expected<QList<qint64>, DatabaseError> saveAll(const QList<WorkflowSnapshot>& flows);

    // Every stored flow with its nodes and connections, most recently updated
    // first, as new flow objects owned by the caller (made on the calling
    // thread). Nodes of retired AI types load as prompt nodes; nothing is
    // written back until the flow is saved.
    [[nodiscard]] std::expected<std::vector<std::unique_ptr<Workflow>>, DatabaseError> loadAll();
    // The same as plain values, for code off the main thread.
    [[nodiscard]] std::expected<QList<WorkflowSnapshot>, DatabaseError> loadAllSnapshots();
    // Only the ids and names of the stored flows, in loadAll()'s order: what
    // a flow picker lists, without reading any node.
    struct FlowName {
        QUuid id;
        QString name;
        bool operator==(const FlowName&) const = default;
    };
    [[nodiscard]] std::expected<QList<FlowName>, DatabaseError> loadNames();
    // The stored flow with that id, or null when there is none.
    [[nodiscard]] std::expected<std::unique_ptr<Workflow>, DatabaseError> workflow(const QUuid& id);
    // The same as a plain value, for code off the main thread: only that
    // flow's rows are read (bound to its id), or nothing when none is stored.
    [[nodiscard]] std::expected<std::optional<WorkflowSnapshot>, DatabaseError> snapshot(const QUuid& id);
    // The file this store reads and writes.
    QString databasePath() const;
    // The stored flows among a handful of ids, most recently updated first,
    // read together (each id a bound parameter); ids that name no flow are
    // left out.
    [[nodiscard]] std::expected<QList<WorkflowSnapshot>, DatabaseError> snapshots(const QList<QUuid>& ids);

    // Deletes the flow's row; its nodes, connections and runs go with it. The
    // id stays known as deleted, also after a restart: no later save (a run
    // that ends after the deletion, a copy saved late) writes a row under it
    // again. An id that names no flow deletes nothing and succeeds.
    [[nodiscard]] std::expected<void, DatabaseError> deleteWorkflow(const QUuid& id);

    // Single-column updates of a stored flow. Each but setEnabled also stamps
    // updated_at with the current time (never back: a clock set back leaves
    // the later stamp): switching a flow on or off (arming, disarming, the
    // arming at start-up) is no edit of it. None counts a revision, so the
    // live object's next save is no stale copy for it. An id that names no
    // flow changes nothing and succeeds.
    [[nodiscard]] std::expected<void, DatabaseError> setEnabled(bool enabled, const QUuid& id);
    [[nodiscard]] std::expected<void, DatabaseError> setFavorite(bool favorite, const QUuid& id);
    [[nodiscard]] std::expected<void, DatabaseError> setAllowAgentRuns(bool allow, const QUuid& id);
    [[nodiscard]] std::expected<void, DatabaseError> setLocked(bool locked, const QUuid& id);
    // A null id clears the column.
    [[nodiscard]] std::expected<void, DatabaseError> setResultNodeID(const QUuid& nodeID, const QUuid& id);
    // A null id takes the flow out of its folder; a folder that does not exist
    // fails with SQLite's foreign-key message and the flow keeps its folder.
    [[nodiscard]] std::expected<void, DatabaseError> setFolderID(const QUuid& folderID, const QUuid& id);

    // Inserts the folder, or updates the stored one (which keeps its
    // created_at). The folder's times are written as they are.
    [[nodiscard]] std::expected<void, DatabaseError> saveFolder(const FlowFolder& folder);
    // Every folder, by sort order and then by name (byte order). Rows without
    // a usable id or name are passed over.
    [[nodiscard]] std::expected<std::vector<std::unique_ptr<FlowFolder>>, DatabaseError> loadFolders();
    // Takes every flow out of the folder, then deletes it; both or neither.
    // The flows' updated_at stays.
    [[nodiscard]] std::expected<void, DatabaseError> deleteFolder(const QUuid& id);
    [[nodiscard]] std::expected<void, DatabaseError> renameFolder(const QUuid& id, const QString& name);
    // The text is stored as given; nothing checks that it is a colour.
    [[nodiscard]] std::expected<void, DatabaseError> setFolderColor(const QUuid& id, const QString& hex);

private:
    enum class EditStamp { Stamp, Keep };
    // `column` is one of this class's own column names, never outside text.
    std::expected<void, DatabaseError> updateFlowColumn(const char* column,
                                                        const std::function<void(SqlStatement&)>& bindValue,
                                                        const QUuid& flowID, EditStamp stamp = EditStamp::Stamp);
    std::expected<void, DatabaseError> updateFolderColumn(const char* column, const QString& value,
                                                          const QUuid& folderID);

    DatabaseManager& m_db;
    const WallClock& m_clock;
};
