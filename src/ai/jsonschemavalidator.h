#pragma once

#include "model/jsonwriter.h"

#include <QString>

#include <optional>

// The shallow check of a model's reply against the prompt node's output
// schema: the reply must be one JSON object, every name in the schema's
// "required" list must be a key of it, and every property that the schema's
// "properties" types and the reply holds must have a value of that type.
// Nothing else of JSON Schema is read. Pure and safe on any thread.
class JSONSchemaValidator {
public:
    // None when the reply passes; otherwise the message of the first problem,
    // short enough to hand back to the model:
    //   Response is not valid JSON object
    //   Missing required key: "title"
    //   Key "count" expected type "number"
    // The reply is parsed as it stands: a Markdown code fence makes it fail.
    static std::optional<QString> validate(const QString& reply, const JsonValue::Object& schema);

    // "string", "number" (never a boolean), "boolean" (never a number),
    // "array" and "object" match their own kind only, so null matches none of
    // them; any other type name matches every value.
    static bool valueMatches(const JsonValue& value, const QString& type);
};
