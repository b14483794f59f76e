#include "nodes/logic/loopexecutors.h"

#include "model/nodeconfig.h"

NodeOutput ForEachExecutor::execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext&)
{
    const QString arrayKey = nodeconfig::text(node.config, QStringLiteral("arrayKey"), QStringLiteral("items"));
    const QString itemKey = nodeconfig::text(node.config, QStringLiteral("itemKey"), QStringLiteral("item"));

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
    condition.field = nodeconfig::text(node.config, QStringLiteral("conditionField"), QStringLiteral("done"));
    condition.value = nodeconfig::text(node.config, QStringLiteral("conditionValue"), QStringLiteral("true"));
    condition.mode = nodeconfig::text(node.config, QStringLiteral("conditionMode"), QStringLiteral("until")) == u"while"
        ? WhileConditionMode::whileEqual
        : WhileConditionMode::until;
    // An integer as it is, a finite double cut toward zero; anything else
    // (a text, a double beyond the 64-bit range) takes the default.
    condition.maxIterations = nodeconfig::integer(node.config, QStringLiteral("maxIterations"), 20);
    return NodeOutput::whileLoop(input, condition);
}
