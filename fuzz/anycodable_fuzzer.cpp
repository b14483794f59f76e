// Configuration values arrive from flow files and from outside assistants, so
// their decoding must hold for any bytes: whatever decodes must write back as
// JSON that decodes to the same value, and the schema and port readers built on
// it must answer with a value or an error, never crash.
#include "catalog/configfieldschema.h"
#include "model/anycodable.h"
#include "model/portdefinition.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto value = AnyCodable::fromJsonText(text);
    if (!value)
        return 0;
    (void)value->description();
    const auto again = AnyCodable::fromJsonText(value->jsonText());
    if (!again || !(*again == *value))
        std::abort();

    const auto tree = parseJson(text);
    if (tree) {
        if (const auto schema = ConfigFieldSchema::fromJson(*tree)) {
            const auto back = ConfigFieldSchema::fromJson(schema->toJson());
            if (!back || !(*back == *schema))
                std::abort();
            (void)schema->isVisible(value->mapValue().value_or(AnyCodable::Map()));
        }
        if (const auto port = PortDefinition::fromJson(*tree)) {
            const auto back = PortDefinition::fromJson(port->toJson());
            if (!back || !(*back == *port))
                std::abort();
        }
    }
    return 0;
}
