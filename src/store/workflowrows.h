#pragma once

#include "model/anycodable.h"
#include "model/connection.h"
#include "store/databaseerror.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <expected>
#include <optional>

class DatabaseSession;

// A flow as its rows hold it: plain values, so a save works on a copy taken
// before its first statement and a load builds its observable flows only after
// the last statement has run.
struct StoredNodeRow {
    QUuid id;
    QString typeID;
    double x = 0;
    double y = 0;
    AnyCodable::Map config;
    std::optional<QString> customName;
    bool isDisabled = false;
};

struct StoredFlowRow {
    QUuid id;
    QString name;
    QDateTime createdAt;
    QDateTime updatedAt;
    bool isEnabled = false;
    bool isFavorite = false;
    QUuid folderID;        // null when the flow is in no folder
    bool allowAgentRuns = false;
    QUuid resultNodeID;    // null when the flow names no result node
    bool isLocked = false;
    QList<StoredNodeRow> nodes;
    QList<Connection> connections;
};

// Writes the flow's row (an existing row keeps its created_at and its runs),
// then replaces its nodes and connections, all inside one immediate
// transaction: a failure rolls everything back and the stored flow stays as it
// was.
[[nodiscard]] std::expected<void, DatabaseError> writeFlowRows(DatabaseSession& session,
                                                                const StoredFlowRow& flow);

// Reads every stored flow, most recently updated first, or only the flow
// `onlyID` when given. Rows without a usable id or required text are passed
// over; retired AI node types and their outlets come back as the prompt
// node's.
[[nodiscard]] std::expected<QList<StoredFlowRow>, DatabaseError> readFlowRows(
    DatabaseSession& session, const std::optional<QUuid>& onlyID = std::nullopt);

// The node type ids and outlet ids of retired AI nodes, mapped to the prompt
// node's; anything else is returned unchanged.
QString currentNodeTypeID(const QString& storedTypeID);
QString currentSourcePortID(const QString& storedPortID);
