#include "model/runferrowispspec.h"

#include "model/asciislug.h"
#include "model/uuidtext.h"

#include <QHash>

namespace {

QUuid uuidIn(const AnyCodable& value)
{
    const std::optional<QString> text = value.stringValue();
    return text ? uuidFromText(*text) : QUuid();
}

QMap<QUuid, QPointF> readLayout(const AnyCodable& value, const std::optional<QSet<QUuid>>& validNodeIDs)
{
    QMap<QUuid, QPointF> layout;
    const std::optional<AnyCodable::Map> entries = value.mapValue();
    if (!entries)
        return layout;
    for (auto it = entries->cbegin(); it != entries->cend(); ++it) {
        const QUuid nodeID = uuidFromText(it.key());
        if (nodeID.isNull() || (validNodeIDs && !validNodeIDs->contains(nodeID)))
            continue;
        const std::optional<AnyCodable::Map> point = it.value().mapValue();
        if (!point)
            continue;
        const std::optional<double> x = point->value(QStringLiteral("x")).doubleValue();
        const std::optional<double> y = point->value(QStringLiteral("y")).doubleValue();
        if (x && y)
            layout.insert(nodeID, QPointF(*x, *y));
    }
    return layout;
}

std::optional<RunFerrowispSpec::Invocation> readInvocation(const AnyCodable& element,
                                                           const std::optional<QSet<QUuid>>& validNodeIDs)
{
    const std::optional<AnyCodable::Map> map = element.mapValue();
    if (!map)
        return std::nullopt;
    RunFerrowispSpec::Invocation invocation;
    invocation.workflowID = uuidIn(map->value(QStringLiteral("workflowID")));
    if (invocation.workflowID.isNull())
        return std::nullopt;
    invocation.id = uuidIn(map->value(QStringLiteral("id")));
    if (invocation.id.isNull())
        invocation.id = QUuid::createUuid();
    invocation.cachedName = map->value(QStringLiteral("cachedName")).stringValue();
    invocation.previewCollapsed = map->value(QStringLiteral("previewCollapsed")).boolValue().value_or(false);
    const AnyCodable updatedAt = map->value(QStringLiteral("previewUpdatedAt"));
    if (updatedAt.kind() == AnyCodable::Kind::Double) {
        invocation.previewUpdatedAt = QDateTime::fromMSecsSinceEpoch(
            qRound64(*updatedAt.doubleValue() * 1000.0), Qt::UTC);
    }
    invocation.previewLayout = readLayout(map->value(QStringLiteral("previewLayout")), validNodeIDs);
    invocation.namespace_ = map->value(QStringLiteral("namespace")).stringValue().value_or(QString());
    return invocation;
}

} // namespace

QString inputModeRawValue(RunFerrowispSpec::InputMode mode)
{
    switch (mode) {
    case RunFerrowispSpec::InputMode::passUpstream: return QStringLiteral("passUpstream");
    case RunFerrowispSpec::InputMode::empty: return QStringLiteral("empty");
    case RunFerrowispSpec::InputMode::contract: return QStringLiteral("contract");
    }
    return {};
}

std::optional<RunFerrowispSpec::InputMode> inputModeFromRawValue(const QString& raw)
{
    for (auto mode : {RunFerrowispSpec::InputMode::passUpstream, RunFerrowispSpec::InputMode::empty,
                      RunFerrowispSpec::InputMode::contract}) {
        if (inputModeRawValue(mode) == raw)
            return mode;
    }
    return std::nullopt;
}

RunFerrowispSpec RunFerrowispSpec::fromNodeConfig(const AnyCodable::Map& nodeConfig,
                                                  const std::optional<QSet<QUuid>>& validNodeIDs)
{
    const auto found = nodeConfig.constFind(QStringLiteral("runSpec"));
    if (found == nodeConfig.cend())
        return {};
    const std::optional<AnyCodable::Map> value = found->mapValue();
    if (!value)
        return {};
    return fromConfigValue(*value, validNodeIDs);
}

RunFerrowispSpec RunFerrowispSpec::fromConfigValue(const AnyCodable::Map& configValue,
                                                   const std::optional<QSet<QUuid>>& validNodeIDs)
{
    RunFerrowispSpec spec;
    if (const auto mode = configValue.value(QStringLiteral("inputMode")).stringValue())
        spec.inputMode = inputModeFromRawValue(*mode).value_or(InputMode::passUpstream);
    if (const auto elements = configValue.value(QStringLiteral("invocations")).listValue()) {
        for (const AnyCodable& element : *elements) {
            if (auto invocation = readInvocation(element, validNodeIDs))
                spec.invocations.append(*invocation);
        }
    }
    if (spec.invocations.size() > maximumInvocations)
        spec.invocations.resize(maximumInvocations);
    spec.assignNamespaces();
    return spec;
}

AnyCodable::Map RunFerrowispSpec::configValue() const
{
    AnyCodable::List elements;
    for (const Invocation& invocation : invocations) {
        AnyCodable::Map element{{QStringLiteral("id"), uuidText(invocation.id)},
                                {QStringLiteral("workflowID"), uuidText(invocation.workflowID)},
                                {QStringLiteral("namespace"), invocation.namespace_},
                                {QStringLiteral("previewCollapsed"), invocation.previewCollapsed}};
        if (invocation.cachedName)
            element.insert(QStringLiteral("cachedName"), *invocation.cachedName);
        if (invocation.previewUpdatedAt)
            element.insert(QStringLiteral("previewUpdatedAt"),
                           double(invocation.previewUpdatedAt->toMSecsSinceEpoch()) / 1000.0);
        AnyCodable::Map layout;
        for (auto it = invocation.previewLayout.cbegin(); it != invocation.previewLayout.cend(); ++it)
            layout.insert(uuidText(it.key()), AnyCodable::Map{{QStringLiteral("x"), double(it.value().x())},
                                                              {QStringLiteral("y"), double(it.value().y())}});
        element.insert(QStringLiteral("previewLayout"), layout);
        elements.append(element);
    }
    return {{QStringLiteral("inputMode"), inputModeRawValue(inputMode)}, {QStringLiteral("invocations"), elements}};
}

void RunFerrowispSpec::assignNamespaces()
{
    // Results are keyed by namespace, so two calls must never share one. Counting
    // slugs alone could hand out a numbered name ("report_2") that another call
    // already holds, so every name given out is remembered as taken too.
    QHash<QString, int> counts{{QStringLiteral("ranflows"), 1},
                               {QStringLiteral("errors"), 1},
                               {QStringLiteral("warning"), 1}};
    QSet<QString> taken{QStringLiteral("ranflows"), QStringLiteral("errors"), QStringLiteral("warning")};
    for (Invocation& invocation : invocations) {
        QString base = invocation.namespace_;
        if (base.isEmpty())
            base = invocation.cachedName.value_or(QStringLiteral("flow"));
        const QString slug = namespaceSlug(base);
        int n = counts.value(slug) + 1;
        QString name = n == 1 ? slug : slug + QLatin1Char('_') + QString::number(n);
        while (taken.contains(name)) {
            ++n;
            name = slug + QLatin1Char('_') + QString::number(n);
        }
        counts.insert(slug, n);
        taken.insert(name);
        invocation.namespace_ = name;
    }
}

QString RunFerrowispSpec::namespaceSlug(const QString& text)
{
    const QString slug = asciiSlug(text);
    return slug.isEmpty() ? QStringLiteral("flow") : slug;
}
