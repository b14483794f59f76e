#include "ui/canvas/runspecconfigvalue.h"

#include "model/uuidtext.h"

AnyCodable::Map runSpecConfigValue(const RunFerrowispSpec& spec)
{
    AnyCodable::List invocations;
    for (const RunFerrowispSpec::Invocation& invocation : spec.invocations) {
        AnyCodable::Map element;
        element.insert(QStringLiteral("id"), uuidText(invocation.id));
        element.insert(QStringLiteral("workflowID"), uuidText(invocation.workflowID));
        element.insert(QStringLiteral("namespace"), invocation.namespace_);
        if (invocation.cachedName)
            element.insert(QStringLiteral("cachedName"), *invocation.cachedName);
        element.insert(QStringLiteral("previewCollapsed"), invocation.previewCollapsed);
        if (!invocation.previewLayout.isEmpty()) {
            AnyCodable::Map layout;
            for (auto it = invocation.previewLayout.cbegin(); it != invocation.previewLayout.cend(); ++it)
                layout.insert(uuidText(it.key()),
                              AnyCodable::Map{{QStringLiteral("x"), it.value().x()}, {QStringLiteral("y"), it.value().y()}});
            element.insert(QStringLiteral("previewLayout"), layout);
        }
        // Seconds since 1970 as a floating-point number, as it is read back.
        if (invocation.previewUpdatedAt)
            element.insert(QStringLiteral("previewUpdatedAt"),
                           static_cast<double>(invocation.previewUpdatedAt->toMSecsSinceEpoch()) / 1000.0);
        invocations.append(element);
    }
    return {{QStringLiteral("inputMode"), inputModeRawValue(spec.inputMode)},
            {QStringLiteral("invocations"), invocations}};
}
