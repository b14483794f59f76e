#include "nodes/logic/loopexecutors.h"

#include "nodes/logic/internal/configread.h"

NodeOutput ForEachExecutor::execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext&)
{
    const QString arrayKey = logicconfig::text(node, QLatin1StringView("arrayKey"), QStringLiteral("items"));
    const QString itemKey = logicconfig::text(node, QLatin1StringView("itemKey"), QStringLiteral("item"));

    const auto found = input.data.constFind(arrayKey);
    if (found == input.data.constEnd() || found->isNull())
        return NodeOutput::forEach({});

    auto itemPayload = [&](const PayloadValue& element) {
        Payload item = input;
        item.data.insert(itemKey, element);
        return item;
    };
    if (found->type() != PayloadValue::Type::Array)
        return NodeOutput::forEach({ itemPayload(*found) });

    const PayloadList elements = found->arrayData();
    QList<Payload> items;
    items.reserve(elements.size());
    for (const PayloadValue& element : elements)
        items.append(itemPayload(element));
    return NodeOutput::forEach(items);
}

NodeOutput WhileExecutor::execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext&)
{
    WhileCondition condition;
    condition.field = logicconfig::text(node, QLatin1StringView("conditionField"), QStringLiteral("done"));
    condition.value = logicconfig::text(node, QLatin1StringView("conditionValue"), QStringLiteral("true"));
    condition.mode = logicconfig::text(node, QLatin1StringView("conditionMode"), QStringLiteral("until")) == u"while"
        ? WhileConditionMode::whileEqual
        : WhileConditionMode::until;
    // An integer as it is, a finite double cut toward zero; anything else
    // (a text, a double beyond the 64-bit range) takes the default.
    condition.maxIterations = logicconfig::value(node, QLatin1StringView("maxIterations")).intValue().value_or(20);
    return NodeOutput::whileLoop(input, condition);
}
