#pragma once

#include "model/workflowsnapshot.h"
#include "store/databaseerror.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <expected>
#include <optional>

class DatabaseSession;

// The flow store's statements. They work on plain flow values, so a save works
// on a copy taken before its first statement and a load builds observable
// flows only after its last statement has run.

// Writes the flow's row (an existing row keeps its created_at and its runs,
// and its updated_at when that is the later), then replaces its nodes and
// connections, all inside one immediate transaction: a failure rolls
// everything back and the stored flow stays as it was. Answers the revision
// written, one past the stored one. A copy of a live object (its basis names a
// writer) is refused (a query failure with olderFlowCopyMessage()) when
// another writer saved the whole flow since the revision the copy names;
// other copies are written as they are.
[[nodiscard]] std::expected<qint64, DatabaseError> writeFlowRows(DatabaseSession& session,
                                                                  const WorkflowSnapshot& flow);

// Why writeFlowRows refused a copy of a flow.
QString olderFlowCopyMessage();

// Whether the user deleted the flow with this id (deleteFlowRows). No row is
// written under such an id again: writeFlowRows and writeFlowsRows refuse it
// (a query failure with deletedFlowMessage()), and a run's record is dropped.
// A live object's copy of a flow it read or wrote whose row is gone is
// refused with the same message: no late save brings a flow back.
[[nodiscard]] std::expected<bool, DatabaseError> isDeletedFlow(DatabaseSession& session, const QUuid& id);
QString deletedFlowMessage();

// Deletes the flow's row (its nodes, connections and runs go with it by their
// foreign keys) and remembers its id as deleted, in one transaction. An id
// that names no flow is remembered all the same: a copy of a flow that was
// never stored may still be on its way.
[[nodiscard]] std::expected<void, DatabaseError> deleteFlowRows(DatabaseSession& session, const QUuid& id,
                                                                const QDateTime& now);

// writeFlowRows for several flows in one transaction: all are stored or none.
// An import replaces what it names: no check of who wrote the stored flows.
// Answers the revision written for each flow, in order.
[[nodiscard]] std::expected<QList<qint64>, DatabaseError> writeFlowsRows(DatabaseSession& session,
                                                                       const QList<WorkflowSnapshot>& flows);

// Reads every stored flow (each with its stored revision as its basis), most
// recently updated first, or only the flow
// `onlyID` when given. Rows without a usable id or required text are passed
// over; retired AI node types and their outlets come back as the prompt
// node's.
[[nodiscard]] std::expected<QList<WorkflowSnapshot>, DatabaseError> readFlowRows(
    DatabaseSession& session, const std::optional<QUuid>& onlyID = std::nullopt);
// The same for the flows `onlyIDs` names (a handful: one bound parameter
// each), or every flow without a list; ids that name no flow are left out.
[[nodiscard]] std::expected<QList<WorkflowSnapshot>, DatabaseError> readFlowRows(
    DatabaseSession& session, const std::optional<QList<QUuid>>& onlyIDs);

// The node type ids and outlet ids of retired AI nodes, mapped to the prompt
// node's; anything else is returned unchanged.
QString currentNodeTypeID(const QString& storedTypeID);
QString currentSourcePortID(const QString& storedPortID);
