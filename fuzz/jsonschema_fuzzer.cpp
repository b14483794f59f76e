// The output-schema check reads model replies and user-written schemas. The
// input is a schema and a reply separated by the first NUL byte (no NUL: the
// whole input is the reply against a schema that requires and types "a").
// The check must never fail, and its answer must agree with the JSON reader.
#include "ai/jsonschemavalidator.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype separator = input.indexOf('\0');
    QByteArray schemaText = R"({"required":["a"],"properties":{"a":{"type":"number"},"b":{"type":"string"}}})";
    QByteArray replyText = input;
    if (separator >= 0) {
        schemaText = input.left(separator);
        replyText = input.mid(separator + 1);
    }
    const std::expected<JsonValue, QString> schema = parseJson(schemaText);
    if (!schema || !schema->isObject())
        return 0;
    const QString reply = QString::fromUtf8(replyText);
    const std::optional<QString> problem = JSONSchemaValidator::validate(reply, schema->toObject());
    if (problem != JSONSchemaValidator::validate(reply, schema->toObject()))
        std::abort();
    const std::expected<JsonValue, QString> parsed = parseJson(reply.toUtf8());
    const bool isObject = parsed && parsed->isObject();
    if (!problem)
        return isObject ? 0 : (std::abort(), 0);
    if (*problem == QLatin1String("Response is not valid JSON object"))
        return isObject ? (std::abort(), 0) : 0;
    // Any other message names a key of the schema and is only given for an object.
    if (!isObject || !(problem->startsWith(QLatin1String("Missing required key: \""))
                       || (problem->startsWith(QLatin1String("Key \"")) && problem->contains(QLatin1String("\" expected type \"")))))
        std::abort();
    return 0;
}
