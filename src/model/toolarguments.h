#pragma once

#include "model/anycodable.h"
#include "model/jsonwriter.h"

#include <QMap>
#include <QString>

#include <optional>

// The argument map of one tool call, from a model (the agent's tools) or from
// an outside assistant (the MCP tools): text keys, JSON values.
using ToolArguments = AnyCodable::Map;

// How an integer argument given with a fraction reads. The two callers keep
// the rule their clients were promised.
enum class ArgumentFractions {
    // 5.0 reads as 5; 5.5, and anything outside the 64-bit range, is no
    // integer (the agent's tools).
    wholeOnly,
    // Truncated toward zero (5.9 reads as 5, -5.9 as -5); beyond the 64-bit
    // range the nearest end of it; NaN is no integer (the MCP tools).
    truncated,
};

// Typed reads of one argument: absent when the key is missing or holds
// another kind. "5" (text) is never an integer, nor true a number.
std::optional<QString> textArgument(const ToolArguments& arguments, const QString& key);
std::optional<qint64> integerArgument(const ToolArguments& arguments, const QString& key,
                                      ArgumentFractions fractions = ArgumentFractions::wholeOnly);
std::optional<bool> booleanArgument(const ToolArguments& arguments, const QString& key);

// The same reads over the JSON members of a JSON-RPC request's arguments.
using JsonArguments = QMap<QString, JsonValue>;
std::optional<QString> textArgument(const JsonArguments& arguments, const QString& key);
std::optional<qint64> integerArgument(const JsonArguments& arguments, const QString& key,
                                      ArgumentFractions fractions = ArgumentFractions::wholeOnly);
std::optional<bool> booleanArgument(const JsonArguments& arguments, const QString& key);
