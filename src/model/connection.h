#pragma once

#include "model/jsonwriter.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>
#include <QHashFunctions>

#include <expected>

// One edge of a flow: from an outlet port of one node to an inlet port of
// another. Port ids are "outlet_..." and "inlet_..."; they are not checked
// against the node types here.
struct Connection {
    QUuid id;
    QUuid sourceNodeID;
    QString sourcePortID;
    QUuid targetNodeID;
    QString targetPortID;

    bool operator==(const Connection&) const = default;

    bool startsAt(const QUuid& nodeID) const { return sourceNodeID == nodeID; }
    bool endsAt(const QUuid& nodeID) const { return targetNodeID == nodeID; }
    // Same ends and ports, whatever the connection's own id.
    bool matches(const QUuid& from, const QString& sourcePort, const QUuid& to,
                 const QString& targetPort) const
    {
        return sourceNodeID == from && sourcePortID == sourcePort && targetNodeID == to
               && targetPortID == targetPort;
    }

    // Reads the stored form: an object with "id", "sourceNodeID",
    // "sourcePortID", "targetNodeID" and "targetPortID" (UUIDs in either
    // letter case). A missing member or a malformed UUID fails with a message.
    [[nodiscard]] static std::expected<Connection, QString> fromJson(const QJsonObject& object);
    [[nodiscard]] static std::expected<Connection, QString> fromJson(const JsonValue& object);

    // The stored form: the five members, ids as upper-case UUID text.
    JsonValue toJson() const;
};

size_t qHash(const Connection& connection, size_t seed = 0);
