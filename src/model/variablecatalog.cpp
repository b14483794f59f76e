#include "model/variablecatalog.h"

#include "catalog/nodetyperegistry.h"
#include "model/nodeconfig.h"
#include "model/runferrowispspec.h"

#include <algorithm>

namespace {

void appendCustomArguments(const AnyCodable::Map& config, QList<PayloadVariable>& variables)
{
    const auto arguments = config.value(QStringLiteral("customArgs")).mapValue();
    if (!arguments)
        return;
    // QMap keys are already ascending.
    for (auto it = arguments->cbegin(); it != arguments->cend(); ++it) {
        if (!it.key().isEmpty())
            variables.append({it.key(), QStringLiteral("Custom argument")});
    }
}

QList<PayloadVariable> subflowVariables(const AnyCodable::Map& config)
{
    const RunFerrowispSpec spec = RunFerrowispSpec::fromNodeConfig(config);
    if (spec.invocations.size() < 2)
        return {{QStringLiteral("result"), QStringLiteral("The subflow's result, handed through directly (on Done)")}};
    QList<PayloadVariable> variables;
    for (const auto& invocation : spec.invocations) {
        const QString label = invocation.cachedName.value_or(invocation.namespace_);
        variables.append({invocation.namespace_ + QStringLiteral(".result"),
                          QStringLiteral("\u201C%1\u201D result (on Done)").arg(label)});
        variables.append({invocation.namespace_ + QStringLiteral(".status"),
                          QStringLiteral("\u201C%1\u201D status \u2014 completed / failed / cancelled (on Done)").arg(label)});
    }
    variables.append({QStringLiteral("ranFlows"),
                      QStringLiteral("Every child flow that ran, with namespace + status (on Done)")});
    return variables;
}

} // namespace

QSet<QString> VariableCatalog::systemEventVariableKeys(const QString& eventName)
{
    QSet<QString> keys{QStringLiteral("event"), QStringLiteral("timestamp")};
    if (eventName == QLatin1String("dark_mode")) {
        keys << QStringLiteral("isDarkMode");
    } else if (eventName == QLatin1String("network_changed")) {
        keys << QStringLiteral("networkType") << QStringLiteral("isConnected") << QStringLiteral("isExpensive");
    } else if (eventName == QLatin1String("volume_mount") || eventName == QLatin1String("volume_unmount")) {
        keys << QStringLiteral("volumeName") << QStringLiteral("volumePath");
    } else if (eventName == QLatin1String("bluetooth_connected")
               || eventName == QLatin1String("bluetooth_disconnected")) {
        keys << QStringLiteral("deviceName") << QStringLiteral("deviceAddress") << QStringLiteral("deviceKind")
             << QStringLiteral("transport") << QStringLiteral("isPaired") << QStringLiteral("deviceClass")
             << QStringLiteral("vendorID") << QStringLiteral("productID");
    }
    return keys;
}

QList<PayloadVariable> VariableCatalog::variableCatalog(const WorkflowNodeData& node,
                                                        const NodeTypeDefinition& definition)
{
    const AnyCodable::Map& config = node.config;
    const QString& type = definition.id;
    if (type == QLatin1String("action.set_value")) {
        const QString key = nodeconfig::text(config, QStringLiteral("key"), QString());
        if (key.isEmpty())
            return {};
        return {{key, QStringLiteral("Set Value (%1)").arg(nodeconfig::text(config, QStringLiteral("type"), QStringLiteral("string")))}};
    }
    if (type == QLatin1String("transformer.template"))
        return {{nodeconfig::text(config, QStringLiteral("outputKey"), QStringLiteral("text")), QStringLiteral("Rendered template text")}};
    if (type == QLatin1String("transformer.math"))
        return {{nodeconfig::text(config, QStringLiteral("outputKey"), QStringLiteral("result")), QStringLiteral("Math result")}};
    if (type == QLatin1String("transformer.for_each")) {
        QList<PayloadVariable> variables = definition.outputVariables;
        for (PayloadVariable& variable : variables) {
            if (variable.key == QLatin1String("item"))
                variable = {nodeconfig::text(config, QStringLiteral("itemKey"), QStringLiteral("item")),
                            QStringLiteral("Current item (this loop pass)")};
        }
        return variables;
    }
    if (type == QLatin1String("transformer.map_keys")) {
        const auto mappings = config.value(QStringLiteral("mappings")).mapValue();
        if (!mappings)
            return {};
        QStringList names;
        for (const AnyCodable& value : *mappings) {
            const auto name = value.stringValue();
            if (name && !name->isEmpty() && !names.contains(*name))
                names.append(*name);
        }
        std::sort(names.begin(), names.end());
        QList<PayloadVariable> variables;
        for (const QString& name : names)
            variables.append({name, QStringLiteral("Remapped key")});
        return variables;
    }
    if (type == QLatin1String("action.run_ferrowisp"))
        return subflowVariables(config);

    QList<PayloadVariable> variables;
    if (type == QLatin1String("trigger.system_event")) {
        const QSet<QString> emitted =
            systemEventVariableKeys(nodeconfig::text(config, QStringLiteral("event"), QStringLiteral("wake")));
        for (const PayloadVariable& variable : definition.outputVariables) {
            if (emitted.contains(variable.key))
                variables.append(variable);
        }
    } else {
        variables = definition.outputVariables;
    }
    appendCustomArguments(config, variables);
    return variables;
}

QList<PayloadVariable> VariableCatalog::availableVariables(const WorkflowSnapshot& flow, const QUuid& nodeID,
                                                           const NodeTypeRegistry& registry)
{
    // Incoming connections per target, each list in the connection map's order.
    QHash<QUuid, QList<QUuid>> sources;
    for (const Connection& connection : flow.connections)
        sources[connection.targetNodeID].append(connection.sourceNodeID);

    QSet<QUuid> visited;
    QSet<QString> offered;
    QList<PayloadVariable> result;
    // Explicit stack of (node, next incoming index) so a long chain cannot
    // exhaust the call stack; the visiting order is that of the recursive walk.
    QList<std::pair<QUuid, qsizetype>> stack{{nodeID, 0}};
    while (!stack.isEmpty()) {
        auto& [current, next] = stack.last();
        const QList<QUuid> incoming = sources.value(current);
        if (next >= incoming.size()) {
            stack.removeLast();
            continue;
        }
        const QUuid source = incoming.at(next++);
        if (visited.contains(source))
            continue;
        visited.insert(source);
        if (const WorkflowNodeData* node = flow.node(source)) {
            if (const auto definition = registry.definition(node->typeID)) {
                for (const PayloadVariable& variable : variableCatalog(*node, *definition)) {
                    if (!offered.contains(variable.key)) {
                        offered.insert(variable.key);
                        result.append(variable);
                    }
                }
            }
        }
        stack.append({source, 0});
    }
    return result;
}
