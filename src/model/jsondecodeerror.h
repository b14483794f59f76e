#pragma once

#include <QString>

// Why a JSON value could not be read as one of the vocabulary's value types.
// Decoding is the one place these types report failure as an error rather
// than as an absent result.
struct JsonDecodeError {
    QString description;

    bool operator==(const JsonDecodeError&) const = default;
};

#include "model/jsonwriter.h"

#include <expected>

// The text under a required member of a JSON object; a missing member or one
// of another kind is a decoding error.
[[nodiscard]] inline std::expected<QString, JsonDecodeError> requiredJsonString(const JsonValue& object,
                                                                                 const QString& key)
{
    const JsonValue* value = object.member(key);
    if (!value)
        return std::unexpected(JsonDecodeError{QStringLiteral("Missing key \"%1\"").arg(key)});
    if (!value->isString())
        return std::unexpected(JsonDecodeError{QStringLiteral("Expected text under \"%1\"").arg(key)});
    return value->toString();
}

// The boolean under a required member of a JSON object.
[[nodiscard]] inline std::expected<bool, JsonDecodeError> requiredJsonBool(const JsonValue& object,
                                                                           const QString& key)
{
    const JsonValue* value = object.member(key);
    if (!value)
        return std::unexpected(JsonDecodeError{QStringLiteral("Missing key \"%1\"").arg(key)});
    if (!value->isBool())
        return std::unexpected(JsonDecodeError{QStringLiteral("Expected a boolean under \"%1\"").arg(key)});
    return value->toBool();
}
