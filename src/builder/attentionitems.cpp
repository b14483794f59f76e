#include "builder/attentionitems.h"

#include "builder/canvastext.h"
#include "catalog/nodetyperegistry.h"
#include "model/blanktrim.h"
#include "model/codepointorder.h"
#include "model/workflow.h"

#include <algorithm>

namespace {

const QString kNeedsInputMarker = QStringLiteral("{{NEEDS_INPUT:");

// The message of a value that holds a needs-input marker, from its first
// marker; none when the value holds none.
std::optional<QString> needsInputMessage(const QString& text)
{
    const qsizetype open = text.indexOf(kNeedsInputMarker);
    if (open < 0)
        return std::nullopt;
    const qsizetype start = open + kNeedsInputMarker.size();
    const qsizetype close = text.indexOf(QStringLiteral("}}"), start);
    if (close < 0)
        return QStringLiteral("Needs your input");
    const QString reason = trimmedBlanks(text.mid(start, close - start));
    if (reason.isEmpty())
        return QStringLiteral("Needs your input");
    return QStringLiteral("Needs your input: ") + reason;
}

} // namespace

std::optional<AttentionState> attentionStateFromRawValue(int raw)
{
    if (raw < 0 || raw > 2)
        return std::nullopt;
    return AttentionState(raw);
}

QList<AttentionItem> buildAttentionItems(const QList<StagingEvent>& events, const Workflow& workflow,
                                         const NodeTypeRegistry& registry)
{
    QHash<QUuid, QList<std::pair<QString, QString>>> warnings;
    for (const StagingEvent& event : events) {
        if (const auto* warning = event.as<StagingEvent::ConfigWarning>()) {
            if (workflow.node(warning->nodeID))
                warnings[warning->nodeID].append({warning->key, warning->message});
        }
    }

    QList<AttentionItem> result;
    for (const CanvasNodeRef& entry : canvasOrderedNodes(workflow)) {
        const WorkflowNode& node = *entry.node;
        const QString displayName = node.displayName(registry);
        QList<AttentionItem> items;
        const auto item = [&](std::optional<QString> key, AttentionState state, const QString& message,
                              bool blocking) {
            items.append(AttentionItem{QUuid::createUuid(), node.id(), displayName, std::move(key), state, message,
                                       blocking});
        };

        if (const auto definition = registry.definition(node.typeID())) {
            const auto hint = definition->hint(node.config());
            if (hint)
                item(hint->fieldID, AttentionState::Red, hint->copy, false);
            else if (definition->isDestructive)
                item(std::nullopt, AttentionState::Red,
                     displayName + QStringLiteral(" is a destructive action \u2014 review it carefully before enabling."),
                     false);
        }

        QStringList keys = node.config().keys();
        std::sort(keys.begin(), keys.end(), [](const QString& a, const QString& b) { return lessByCodePoints(a, b); });
        for (const QString& key : keys) {
            const auto text = node.config().value(key).stringValue();
            if (!text)
                continue;
            if (const auto message = needsInputMessage(*text))
                item(key, AttentionState::Red, *message, true);
        }

        QList<std::pair<QString, QString>> seen;
        for (const auto& pair : warnings.value(node.id())) {
            if (seen.contains(pair))
                continue;
            seen.append(pair);
            if (pair.second.contains(QStringLiteral("NEEDS_INPUT"))) {
                const bool covered = std::any_of(items.begin(), items.end(), [&](const AttentionItem& existing) {
                    return existing.isBlocking && existing.configKey == pair.first;
                });
                if (!covered)
                    item(pair.first, AttentionState::Red, pair.second, true);
            } else {
                item(pair.first, AttentionState::Amber, pair.second, false);
            }
        }

        if (items.isEmpty())
            item(std::nullopt, AttentionState::Green, QStringLiteral("Ready"), false);
        result.append(items);
    }
    return result;
}

bool hasBlockingItems(const QList<AttentionItem>& items)
{
    return std::any_of(items.begin(), items.end(), [](const AttentionItem& item) { return item.isBlocking; });
}
