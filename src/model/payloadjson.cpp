#include "model/payload.h"

// The text that stands for a whole payload ("{{payload}}", the agent's
// upstream context): pretty, sorted keys, plain values, "/" escaped.
QString Payload::jsonText() const
{
    const auto written = writeJson(PayloadValue::plainJson(data),
                                   {.layout = JsonLayout::Pretty, .sortKeys = true, .escapeSlashes = true});
    if (written)
        return QString::fromUtf8(*written);
    // Only a non-finite number (or absurd nesting) gets here: show what can be shown.
    if (data.isEmpty())
        return QStringLiteral("(empty)");
    return keyValueLines().join(QStringLiteral(", "));
}
