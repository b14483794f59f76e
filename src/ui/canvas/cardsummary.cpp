#include "ui/canvas/cardsummary.h"

#include "catalog/nodetypedefinition.h"
#include "catalog/nodetypeids.h"
#include "model/blanktrim.h"
#include "model/graphemes.h"
#include "model/nodeconfig.h"
#include "model/workflownode.h"
#include "platform/keyboardshortcut.h"

#include <algorithm>

namespace {

bool isEmptinessOperator(const QString& op)
{
    return op == QLatin1String("is_empty") || op == QLatin1String("is_not_empty");
}

QString quoted(const QString& value)
{
    return QLatin1Char('"') + value + QLatin1Char('"');
}

} // namespace

namespace CardSummary {

QString shortened(const QString& text)
{
    if (graphemeCount(text) < 36)
        return text;
    return firstGraphemes(text, 32) + QStringLiteral("...");
}

QString nodeConfigSummary(const WorkflowNode& node, const NodeTypeDefinition& definition)
{
    const AnyCodable::Map& config = node.config();
    const QString& type = definition.id;
    if (type == NodeTypeID::triggerWebhook) {
        return nodeconfig::text(config, QStringLiteral("method"), QStringLiteral("POST")) + QLatin1Char(' ')
            + nodeconfig::text(config, QStringLiteral("path"), QStringLiteral("/webhook"));
    }
    if (type == NodeTypeID::actionApiRequest) {
        QString text = nodeconfig::text(config, QStringLiteral("method"), QStringLiteral("GET"));
        const QString url = nodeconfig::text(config, QStringLiteral("url"), QString());
        if (!url.isEmpty())
            text += QLatin1Char(' ') + url;
        return shortened(text);
    }
    if (type == NodeTypeID::utilityTimer) {
        const QString mode = nodeconfig::text(config, QStringLiteral("mode"), QStringLiteral("start"));
        QString name = nodeconfig::text(config, QStringLiteral("timerName"), QString());
        if (mode != QLatin1String("start")) {
            const QString stopName = nodeconfig::text(config, QStringLiteral("stopTimerName"), QString());
            if (!stopName.isEmpty())
                name = stopName;
        }
        return name.isEmpty() ? mode : mode + QStringLiteral(" \u00B7 ") + name;
    }
    if (type == NodeTypeID::actionSetValue) {
        const QString key = nodeconfig::text(config, QStringLiteral("key"), QString());
        if (key.isEmpty())
            return definition.name;
        const QString valueType = nodeconfig::text(config, QStringLiteral("type"), QStringLiteral("string"));
        const QString value = valueType == QLatin1String("boolean")
            ? (nodeconfig::flag(config, QStringLiteral("boolValue"), false) ? QStringLiteral("true") : QStringLiteral("false"))
            : nodeconfig::text(config, QStringLiteral("value"), QString());
        return shortened(key + QStringLiteral(" = ") + value);
    }
    for (const ConfigFieldSchema& field : definition.configSchema) {
        if (field.fieldType == ConfigFieldType::Boolean)
            continue;
        const QString value = nodeconfig::text(config, field.id, QString());
        if (value.isEmpty())
            continue;
        // A recorded shortcut reads as the inspector shows it ("Ctrl+Alt+J"),
        // whichever words the stored text uses.
        if (field.fieldType == ConfigFieldType::HotkeyRecorder)
            return shortened(KeyboardShortcut::displayString(value));
        return shortened(value);
    }
    return definition.name;
}

QString operatorSymbol(const QString& op)
{
    static const QHash<QString, QString> symbols = {
        {QStringLiteral("equals"), QStringLiteral("==")},
        {QStringLiteral("not_equals"), QStringLiteral("!=")},
        {QStringLiteral("contains"), QStringLiteral("contains")},
        {QStringLiteral("starts_with"), QStringLiteral("starts with")},
        {QStringLiteral("ends_with"), QStringLiteral("ends with")},
        {QStringLiteral("greater_than"), QStringLiteral(">")},
        {QStringLiteral("less_than"), QStringLiteral("<")},
        {QStringLiteral("matches_regex"), QStringLiteral("~=")},
        {QStringLiteral("is_empty"), QStringLiteral("is empty")},
        {QStringLiteral("is_not_empty"), QStringLiteral("is not empty")},
    };
    return symbols.value(op, op);
}

std::optional<QString> ruleSummaryText(const AnyCodable::Map& rule)
{
    const QString field = nodeconfig::text(rule, QStringLiteral("field"), QString());
    if (field.isEmpty())
        return std::nullopt;
    const QString op = nodeconfig::text(rule, QStringLiteral("operator"), QStringLiteral("equals"));
    const QString prefix = nodeconfig::flag(rule, QStringLiteral("negate"), false) ? QStringLiteral("NOT ") : QString();
    if (isEmptinessOperator(op))
        return prefix + field + QLatin1Char(' ') + operatorSymbol(op);
    const QString value = nodeconfig::text(rule, QStringLiteral("value"), QString());
    if (value.isEmpty())
        return std::nullopt;
    return prefix + field + QLatin1Char(' ') + operatorSymbol(op) + QLatin1Char(' ') + quoted(value);
}

std::optional<QString> conditionSummaryText(const WorkflowNode& node)
{
    const AnyCodable::Map& config = node.config();
    QList<AnyCodable::Map> rules;
    if (const auto list = config.value(QStringLiteral("rules")).listValue()) {
        for (const AnyCodable& item : *list) {
            const auto map = item.mapValue();
            if (!map) {
                rules.clear();
                break;
            }
            rules.append(*map);
        }
    }
    if (!rules.isEmpty()) {
        const QString logic = nodeconfig::text(config, QStringLiteral("logic"), QStringLiteral("and"));
        QStringList lines;
        for (const AnyCodable::Map& rule : rules) {
            if (auto line = ruleSummaryText(rule))
                lines.append(*line);
        }
        if (lines.isEmpty())
            return std::nullopt;
        return lines.join(logic == QLatin1String("or") ? QStringLiteral(" OR ") : QStringLiteral(" AND "));
    }
    const QString field = nodeconfig::text(config, QStringLiteral("field"), QString());
    if (field.isEmpty())
        return std::nullopt;
    const QString op = nodeconfig::text(config, QStringLiteral("operator"), QStringLiteral("equals"));
    if (isEmptinessOperator(op))
        return field + QLatin1Char(' ') + operatorSymbol(op);
    const QString value = nodeconfig::text(config, QStringLiteral("value"), QString());
    if (value.isEmpty())
        return std::nullopt;
    return field + QLatin1Char(' ') + operatorSymbol(op) + QLatin1Char(' ') + quoted(value);
}

std::optional<QString> visibleAnnotation(const std::optional<QString>& annotation)
{
    if (!annotation)
        return std::nullopt;
    QStringList kept;
    for (const QString& word : annotation->split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!word.startsWith(QLatin1String("_runBy:")))
            kept.append(word);
    }
    const QString text = trimmedBlanks(kept.join(QLatin1Char(' ')));
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace CardSummary

QPointF StandardCardLayout::inletCenter(int index)
{
    return QPointF(0, 54 + 24.0 * index);
}

QPointF StandardCardLayout::outletCenter(int index, double cardWidth)
{
    return QPointF(cardWidth, 54 + 24.0 * index);
}

StandardCardLayout StandardCardLayout::compute(const WorkflowNode& node, const NodeTypeDefinition& definition,
                                               bool isConditionNode, bool isDependencyUnavailable,
                                               const std::function<double(const QString&)>& annotationWidth)
{
    StandardCardLayout layout;
    const auto inletCount = definition.inlets().size();
    const auto outletCount = definition.outlets().size();
    layout.rows = static_cast<int>(std::max<qsizetype>({inletCount, outletCount, 1}));
    layout.portFoot = 54 + 24.0 * (layout.rows - 1) + 12;

    const bool isRunNode = definition.id == NodeTypeID::actionRunFerrowisp;
    if (!isRunNode && !isConditionNode) {
        const QString summary = CardSummary::nodeConfigSummary(node, definition);
        if (summary != definition.name)
            layout.subtitle = summary;
    }
    if (isConditionNode)
        layout.footer = CardSummary::conditionSummaryText(node);
    // A condition card shows its run note centred over the card, in the
    // room it already has.
    layout.annotation = CardSummary::visibleAnnotation(node.executionAnnotation());

    double height = layout.portFoot;
    if (layout.subtitle)
        height += 24;
    height += 8;
    if (isRunNode)
        height += 34;
    if (layout.footer)
        height += 20;
    if (layout.annotation && !isConditionNode)
        height += 28;

    layout.headerFrame = QRectF(0, 0, width, 34);
    layout.iconFrame = QRectF(10, 9, 16, 16);
    layout.accentDotFrame = QRectF(202, 13, 8, 8);
    layout.badgeFrame = QRectF(196, 10, 14, 14);
    layout.badgeIconFrame = QRectF(198.5, 12.5, 9, 9);

    bool destructive = false;
    if (definition.destructiveHint)
        destructive = definition.destructiveHint(node.config()).has_value();
    if (!destructive)
        destructive = definition.isDestructive;
    layout.isDestructive = destructive && !node.isDisabled();
    layout.showsDisabledBadge = node.isDisabled();
    layout.showsDestructiveBadge = layout.isDestructive;
    layout.showsAccentDot = !layout.showsDisabledBadge && !layout.showsDestructiveBadge;

    layout.titleFrame = QRectF(32, 9, 164, 16);
    // The definition is the one the card's catalogue holds for the node.
    layout.title = node.customName().value_or(definition.name.isEmpty() ? node.typeID() : definition.name);

    if (layout.subtitle)
        layout.subtitleFrame = QRectF(10, layout.portFoot + 10, 200, 14);
    if (layout.footer)
        layout.footerFrame = QRectF(10, height - 18, 200, 14);

    if (isDependencyUnavailable) {
        layout.unavailableText = definition.systemDependency
            ? definition.systemDependency->binary + QStringLiteral(" required")
            : QStringLiteral("Unavailable");
        layout.unavailableFrame = QRectF(0, height - 16, width, 12);
        height += 4;
        layout.opacity = 0.5;
    }

    if (layout.annotation) {
        const double w = annotationWidth(*layout.annotation) + 16;
        layout.annotationBadgeFrame = isConditionNode ? QRectF((width - w) / 2, (height - 22) / 2, w, 22)
                                                      : QRectF(width - w - 8, height - 22 - 6, w, 22);
        layout.annotationTextFrame = QRectF(0, 3, w, 16);
    }
    layout.height = height;
    return layout;
}
