#pragma once

#include "model/jsondecodeerror.h"
#include "model/jsonwriter.h"

#include <QColor>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <expected>
#include <optional>

enum class PortDirection { Inlet, Outlet };

// In the order of the list of all cases.
enum class PortDataType { String, Number, Boolean, Json, Any, File, Image };

QString portDirectionRawValue(PortDirection direction);
std::optional<PortDirection> portDirectionFromRawValue(const QString& raw);

QString portDataTypeRawValue(PortDataType type);
std::optional<PortDataType> portDataTypeFromRawValue(const QString& raw);
const QList<PortDataType>& allPortDataTypes();

// Whether a connection may run from an outlet carrying `outlet` into an inlet
// accepting `inlet`: "any" on either end, the same type, text into JSON, and
// number, boolean, JSON or file into text. Everything else is refused.
bool canConnect(PortDataType outlet, PortDataType inlet);

// The colour of a data type's port dots.
QColor portDataTypeColor(PortDataType type);

// One port of a node type: an inlet that connections arrive at or an outlet
// they leave from. Connections name ports by `id` ("inlet_" or "outlet_"
// followed by the port's short name).
struct PortDefinition {
    QString id;
    QString label;
    PortDirection direction = PortDirection::Inlet;
    PortDataType dataType = PortDataType::Any;
    // Replaces the data type's colour for this port. Never encoded, so a
    // decoded port always shows its data type's colour.
    std::optional<QColor> colorOverride;

    // The colour shown for the port on the canvas and in the inspector.
    QColor displayColor() const;

    // {"id", "label", "direction", "dataType"} in that order; the override is
    // left out.
    JsonValue toJson() const;
    // Every member is required and the two enumerations must be raw values.
    [[nodiscard]] static std::expected<PortDefinition, JsonDecodeError> fromJson(const JsonValue& json);
    [[nodiscard]] static std::expected<PortDefinition, JsonDecodeError> fromJson(const QJsonValue& json);

    bool operator==(const PortDefinition&) const = default;
};
