#include "model/payload.h"

// The text that stands for a whole payload ("{{payload}}", the agent's
// upstream context): pretty, sorted keys, plain values, "/" escaped.
QString Payload::jsonText() const
{
    JsonValue::Object members;
    members.reserve(size_t(data.size()));
    for (auto it = data.cbegin(); it != data.cend(); ++it)
        members.emplace_back(it.key(), it.value().plainJson());
    const auto written = writeJson(JsonValue(std::move(members)),
                                   {.layout = JsonLayout::Pretty, .sortKeys = true, .escapeSlashes = true});
    if (written)
        return QString::fromUtf8(*written);
    // Only a non-finite number (or absurd nesting) gets here: show what can be shown.
    if (data.isEmpty())
        return QStringLiteral("(empty)");
    return keyValueLines().join(QStringLiteral(", "));
}
