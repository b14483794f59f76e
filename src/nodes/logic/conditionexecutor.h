#pragma once

#include "engine/nodeexecutor.h"

#include <QList>
#include <QString>

// Tests payload values against an ordered list of rules and routes the
// payload through "Yes" or "No", writing one readable line per rule under
// "_eval.N" (and, for two or more rules, the summary under "_eval.result").
// The branch carries only those entries; the engine sets them over the
// incoming payload, so earlier entries of other keys stay.
// Never fails: every missing setting has a default and every comparison a
// defined result. Holds no state.
class ConditionExecutor final : public NodeExecutor {
public:
    struct Rule {
        QString field;             // variable path of the tested value
        QString op = QStringLiteral("equals");
        QString value;             // may hold "{{path}}" placeholders
        bool negate = false;

        // Reads one entry of `rules`; entries of the wrong kind take their defaults.
        static Rule fromDictionary(const AnyCodable::Map& dictionary);
        bool operator==(const Rule&) const = default;
    };

    NodeOutput execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context) override;

    // The node's rules: the `rules` list when it holds at least one
    // dictionary (and nothing else), otherwise the single-rule form, which
    // gives no rule when its `field` is empty.
    static QList<Rule> rules(const WorkflowNodeData& node);

    // The operator's raw result for the field text and the filled value,
    // before `negate`.
    static bool evaluate(const Rule& rule, const QString& fieldValue, const QString& ruleValue, bool caseInsensitive);

    // The operator's symbol in the diagnostic lines; an unknown id is shown as itself.
    static QString symbol(const QString& op);

    // Fills "{{path}}" placeholders: the trimmed inner text is the whole path
    // ("payload." is an ordinary first key), replaced by the value's text
    // form or by nothing. Also used by actions that fill texts the same way.
    static QString resolveTemplates(const QString& text, const Payload& payload);
};
