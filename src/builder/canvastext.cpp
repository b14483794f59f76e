#include "builder/canvastext.h"

#include "catalog/nodetyperegistry.h"
#include "model/graphemes.h"
#include "model/secretmasking.h"
#include "model/workflow.h"

#include <QSet>

#include <algorithm>

namespace {

const QString kBullets = QStringLiteral("\u2022\u2022\u2022");
constexpr int kValueLimit = 80;

QString shownValue(const QString& text)
{
    // A longer value keeps its first characters and an ellipsis, within the limit.
    const bool longer = graphemePrefixEnd(text, kValueLimit) < text.size();
    QString shown = longer ? firstGraphemes(text, kValueLimit - 1) + QStringLiteral("\u2026") : text;
    shown.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return shown;
}

// The value with every credential inside it replaced by bullets: a text that
// holds one, and the value under a secret-looking key of a map (headers and
// other key-value fields), at any depth.
AnyCodable maskedValue(const AnyCodable& value)
{
    if (const auto text = value.stringValue())
        return maskedCredentialText(*text) != *text ? AnyCodable(kBullets) : value;
    if (const auto map = value.mapValue()) {
        AnyCodable::Map masked;
        for (auto it = map->begin(); it != map->end(); ++it) {
            const bool hidden = isSecretKeyName(it.key()) && !configValueText(it.value()).isEmpty();
            masked.insert(it.key(), hidden ? AnyCodable(kBullets) : maskedValue(it.value()));
        }
        return masked;
    }
    if (const auto list = value.listValue()) {
        AnyCodable::List masked;
        masked.reserve(list->size());
        for (const AnyCodable& element : *list)
            masked.append(maskedValue(element));
        return masked;
    }
    return value;
}

} // namespace

QString configValueText(const AnyCodable& value)
{
    if (const auto text = value.stringValue())
        return *text;
    return value.description();
}

QList<CanvasNodeRef> canvasOrderedNodes(const Workflow& workflow)
{
    QList<WorkflowNodePtr> ordered;
    if (const auto layers = workflow.layers()) {
        for (const QList<WorkflowNodePtr>& layer : *layers)
            ordered.append(layer);
    } else {
        ordered = workflow.nodes().values();
    }
    QList<CanvasNodeRef> refs;
    refs.reserve(ordered.size());
    for (qsizetype i = 0; i < ordered.size(); ++i)
        refs.append(CanvasNodeRef{QStringLiteral("n%1").arg(i + 1), ordered[i]});
    return refs;
}

QString canvasSummaryText(const Workflow& workflow, const NodeTypeRegistry& registry)
{
    if (workflow.nodes().isEmpty())
        return QStringLiteral("(empty canvas)");
    const QList<CanvasNodeRef> ordered = canvasOrderedNodes(workflow);
    QHash<QUuid, QString> refOf;
    for (const CanvasNodeRef& entry : ordered)
        refOf.insert(entry.node->id(), entry.ref);
    QHash<QUuid, QList<std::pair<QString, QString>>> outgoing;
    for (const Connection& connection : workflow.connections()) {
        const auto target = refOf.constFind(connection.targetNodeID);
        if (target != refOf.constEnd())
            outgoing[connection.sourceNodeID].append({connection.sourcePortID, *target});
    }

    QStringList lines{QStringLiteral("%1 nodes, %2 connections")
                          .arg(workflow.nodes().size())
                          .arg(workflow.connections().size())};
    QHash<QString, QSet<QString>> secretKeysByType;
    for (const CanvasNodeRef& entry : ordered) {
        const WorkflowNode& node = *entry.node;
        auto secrets = secretKeysByType.find(node.typeID());
        if (secrets == secretKeysByType.end()) {
            QSet<QString> keys;
            if (const auto definition = registry.definition(node.typeID())) {
                for (const ConfigFieldSchema& field : definition->configSchema) {
                    if (field.isSecret)
                        keys.insert(field.id);
                }
            }
            secrets = secretKeysByType.insert(node.typeID(), keys);
        }
        QString line = entry.ref + QLatin1Char(' ') + node.typeID();
        QStringList values;
        for (auto it = node.config().begin(); it != node.config().end(); ++it) {
            if (configValueText(it.value()).isEmpty())
                continue;
            if (secrets->contains(it.key()) || isSecretKeyName(it.key()))
                values.append(it.key() + QLatin1Char('=') + kBullets);
            else
                values.append(it.key() + QLatin1Char('=') + shownValue(configValueText(maskedValue(it.value()))));
        }
        if (!values.isEmpty())
            line += QStringLiteral(" [") + values.join(QStringLiteral(", ")) + QLatin1Char(']');
        QList<std::pair<QString, QString>> pairs = outgoing.value(node.id());
        if (!pairs.isEmpty()) {
            std::sort(pairs.begin(), pairs.end());
            QStringList shown;
            for (const auto& [port, ref] : pairs)
                shown.append(port + QStringLiteral("\u2192") + ref);
            line += QStringLiteral(" \u2192 [") + shown.join(QStringLiteral(", ")) + QLatin1Char(']');
        }
        lines.append(line);
    }
    return lines.join(QLatin1Char('\n'));
}

FlowDraft flowDraftFrom(const Workflow& workflow, const QString& plan)
{
    FlowDraft draft;
    draft.name = workflow.name();
    draft.plan = plan;
    const QList<CanvasNodeRef> ordered = canvasOrderedNodes(workflow);
    QHash<QUuid, int> positionOf;
    for (qsizetype i = 0; i < ordered.size(); ++i) {
        positionOf.insert(ordered[i].node->id(), int(i));
        DraftConfig config;
        for (auto it = ordered[i].node->config().begin(); it != ordered[i].node->config().end(); ++it)
            config.insert(it.key(), configValueText(it.value()));
        draft.nodes.append(FlowDraft::DraftNode{ordered[i].ref, ordered[i].node->typeID(), config});
    }
    struct Record {
        int source, target;
        QString sourcePort, targetPort;
    };
    QList<Record> records;
    for (const Connection& connection : workflow.connections()) {
        const auto source = positionOf.constFind(connection.sourceNodeID);
        const auto target = positionOf.constFind(connection.targetNodeID);
        if (source != positionOf.constEnd() && target != positionOf.constEnd())
            records.append(Record{*source, *target, connection.sourcePortID, connection.targetPortID});
    }
    std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
        return std::tie(a.source, a.target, a.sourcePort, a.targetPort)
               < std::tie(b.source, b.target, b.sourcePort, b.targetPort);
    });
    for (const Record& record : records) {
        draft.connections.append(
            {ordered[record.source].ref, record.sourcePort, ordered[record.target].ref, record.targetPort});
    }
    return draft;
}
