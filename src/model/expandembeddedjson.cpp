#include "model/expandembeddedjson.h"

#include "model/jsonwriter.h"

PayloadValue expandEmbeddedJSON(const PayloadValue& value)
{
    return value.mappingLeaves([](const PayloadValue& leaf) {
        if (leaf.type() != PayloadValue::Type::String)
            return leaf;
        const QString trimmed = leaf.text().trimmed();
        if (!trimmed.startsWith(u'{') && !trimmed.startsWith(u'['))
            return leaf;
        const std::expected<JsonValue, QString> parsed = parseJson(trimmed.toUtf8());
        if (!parsed || !(parsed->isObject() || parsed->isArray()))
            return leaf;
        // A text nested deeper than a value may be (which comes out null)
        // stays text.
        const PayloadValue expanded = PayloadValue::fromPlainJson(*parsed);
        return expanded.isNull() ? leaf : expandEmbeddedJSON(expanded);
    });
}
