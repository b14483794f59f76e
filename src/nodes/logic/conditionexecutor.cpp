#include "nodes/logic/conditionexecutor.h"

#include "model/graphemes.h"
#include "model/nodeconfig.h"
#include "platform/boundedregex.h"

#include <QLoggingCategory>

namespace {

Q_LOGGING_CATEGORY(conditionLog, "com.ferrowisps.app.condition")

constexpr QChar kCheck = QChar(0x2713);
constexpr QChar kCross = QChar(0x2717);
constexpr QChar kArrow = QChar(0x2192);
constexpr QChar kEllipsis = QChar(0x2026);
constexpr qsizetype kShownCharacters = 60;

QString fieldText(const Payload& payload, const QString& path)
{
    const std::optional<PayloadValue> found = payload.valueAtPath(path);
    return found ? found->stringValue().value_or(QString()) : QString();
}

// Canonically equivalent texts compare equal; composed form is the cheaper
// one to compare since most text arrives composed.
QString canonical(const QString& text)
{
    return text.normalized(QString::NormalizationForm_C);
}

QString folded(const QString& text)
{
    return canonical(canonical(text).toCaseFolded());
}

double number(const QString& text)
{
    return PayloadValue::string(text).doubleValue().value_or(0.0);
}

bool regexMatches(const QString& pattern, const QString& subject, bool caseInsensitive)
{
    BoundedRegexSearch search;
    search.caseInsensitive = caseInsensitive;
    switch (search.search(pattern, subject)) {
    case BoundedRegexSearch::Outcome::Match:
        return true;
    case BoundedRegexSearch::Outcome::LimitReached:
        qCWarning(conditionLog).noquote()
            << "Condition: the pattern" << pattern << "needed too much work on a text of" << subject.size()
            << "characters; counted as no match";
        return false;
    default:
        return false;
    }
}

// The first 60 user-perceived characters and an ellipsis, for texts of 61 or more.
QString shortened(const QString& text)
{
    const qsizetype cut = graphemePrefixEnd(text, kShownCharacters);
    return cut < text.size() ? text.left(cut) + kEllipsis : text;
}

QChar mark(bool value)
{
    return value ? kCheck : kCross;
}

bool usesValue(const QString& op)
{
    return op != u"is_empty" && op != u"is_not_empty";
}

QString diagnosticLine(const ConditionExecutor::Rule& rule, const QString& fieldValue, const QString& ruleValue,
                       bool raw, bool result)
{
    QString line = rule.field + QStringLiteral("=\"") + shortened(fieldValue) + QStringLiteral("\" ")
        + ConditionExecutor::symbol(rule.op);
    if (usesValue(rule.op))
        line += QStringLiteral(" \"") + shortened(ruleValue) + u'"';
    line += u' ';
    line += kArrow;
    line += u' ';
    line += mark(raw);
    if (rule.negate) {
        line += QStringLiteral(", NOT ");
        line += kArrow;
        line += u' ';
        line += mark(result);
    }
    return line;
}

} // namespace

ConditionExecutor::Rule ConditionExecutor::Rule::fromDictionary(const AnyCodable::Map& dictionary)
{
    Rule rule;
    rule.field = dictionary.value(QStringLiteral("field")).stringValue().value_or(QString());
    rule.op = dictionary.value(QStringLiteral("operator")).stringValue().value_or(QStringLiteral("equals"));
    rule.value = dictionary.value(QStringLiteral("value")).stringValue().value_or(QString());
    rule.negate = dictionary.value(QStringLiteral("negate")).boolValue().value_or(false);
    return rule;
}

QList<ConditionExecutor::Rule> ConditionExecutor::rules(const WorkflowNodeData& node)
{
    QList<Rule> result;
    if (const std::optional<AnyCodable::List> list = nodeconfig::value(node.config, QStringLiteral("rules")).listValue()) {
        for (const AnyCodable& entry : *list) {
            const std::optional<AnyCodable::Map> dictionary = entry.mapValue();
            if (!dictionary) {
                result.clear();
                break;
            }
            result.append(Rule::fromDictionary(*dictionary));
        }
        if (!result.isEmpty())
            return result;
    }
    Rule single;
    single.field = nodeconfig::text(node.config, QStringLiteral("field"), QString());
    if (single.field.isEmpty())
        return {};
    single.op = nodeconfig::text(node.config, QStringLiteral("operator"), QStringLiteral("equals"));
    single.value = nodeconfig::text(node.config, QStringLiteral("value"), QString());
    return { single };
}

bool ConditionExecutor::evaluate(const Rule& rule, const QString& fieldValue, const QString& ruleValue,
                                 bool caseInsensitive)
{
    const QString& op = rule.op;
    if (op == u"equals" || op == u"not_equals") {
        bool equal = fieldValue == ruleValue;
        if (!equal)
            equal = caseInsensitive ? folded(fieldValue) == folded(ruleValue)
                                    : canonical(fieldValue) == canonical(ruleValue);
        return op == u"equals" ? equal : !equal;
    }
    if (op == u"contains") {
        return caseInsensitive ? folded(fieldValue).contains(folded(ruleValue))
                               : canonical(fieldValue).contains(canonical(ruleValue));
    }
    if (op == u"starts_with" || op == u"ends_with") {
        QString whole = canonical(fieldValue);
        QString part = canonical(ruleValue);
        if (caseInsensitive) {
            whole = whole.toLower();
            part = part.toLower();
        }
        return op == u"starts_with" ? whole.startsWith(part) : whole.endsWith(part);
    }
    if (op == u"greater_than")
        return number(fieldValue) > number(ruleValue);
    if (op == u"less_than")
        return number(fieldValue) < number(ruleValue);
    if (op == u"matches_regex")
        return regexMatches(ruleValue, fieldValue, caseInsensitive);
    if (op == u"is_empty")
        return fieldValue.isEmpty();
    if (op == u"is_not_empty")
        return !fieldValue.isEmpty();
    return false;
}

QString ConditionExecutor::symbol(const QString& op)
{
    static const QHash<QString, QString> symbols {
        { QStringLiteral("equals"), QStringLiteral("==") },
        { QStringLiteral("not_equals"), QStringLiteral("!=") },
        { QStringLiteral("contains"), QStringLiteral("contains") },
        { QStringLiteral("starts_with"), QStringLiteral("starts with") },
        { QStringLiteral("ends_with"), QStringLiteral("ends with") },
        { QStringLiteral("greater_than"), QStringLiteral(">") },
        { QStringLiteral("less_than"), QStringLiteral("<") },
        { QStringLiteral("matches_regex"), QStringLiteral("=~") },
        { QStringLiteral("is_empty"), QStringLiteral("is empty") },
        { QStringLiteral("is_not_empty"), QStringLiteral("is not empty") },
    };
    return symbols.value(op, op);
}

QString ConditionExecutor::resolveTemplates(const QString& text, const Payload& payload)
{
    return WhileCondition::renderPlaceholders(text, payload);
}

NodeOutput ConditionExecutor::execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext&)
{
    const bool caseInsensitive = nodeconfig::flag(node.config, QStringLiteral("caseInsensitive"), false);
    const QString logic = nodeconfig::text(node.config, QStringLiteral("logic"), QStringLiteral("and"));
    const QList<Rule> list = rules(node);
    if (list.isEmpty())
        return NodeOutput::branch(QStringLiteral("Yes"), input);

    const bool any = logic == u"or";
    Payload output; // only this node's entries: the engine sets them over the input
    QString summary;
    bool outcome = !any;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const Rule& rule = list[i];
        // Every rule reads the incoming payload, never this node's own entries.
        const QString fieldValue = fieldText(input, rule.field);
        const QString ruleValue = resolveTemplates(rule.value, input);
        const bool raw = evaluate(rule, fieldValue, ruleValue, caseInsensitive);
        const bool result = rule.negate ? !raw : raw;
        outcome = any ? (outcome || result) : (outcome && result);
        output.data.insert(QStringLiteral("_eval.") + QString::number(i + 1),
                           PayloadValue::string(diagnosticLine(rule, fieldValue, ruleValue, raw, result)));
        if (i > 0)
            summary += u' ' + logic.toUpper() + u' ';
        summary += mark(result);
    }
    const QString label = outcome ? QStringLiteral("Yes") : QStringLiteral("No");
    if (list.size() >= 2) {
        summary += u' ';
        summary += kArrow;
        summary += u' ' + label;
        output.data.insert(QStringLiteral("_eval.result"), PayloadValue::string(summary));
    }
    return NodeOutput::branch(label, output);
}
