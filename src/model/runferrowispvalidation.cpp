#include "model/runferrowispvalidation.h"

#include "catalog/nodetypeids.h"
#include "model/runferrowispspec.h"
#include "model/uuidtext.h"
#include "model/workflow.h"

#include <algorithm>

namespace {
const QString runNodeType = NodeTypeID::actionRunFerrowisp;
}

QString RunFerrowispValidation::targetLabel(const std::optional<QString>& cachedName, const QUuid& workflowID)
{
    const QString trimmed = cachedName ? cachedName->trimmed() : QString();
    if (!trimmed.isEmpty())
        return trimmed;
    return QStringLiteral("flow ") + uuidText(workflowID).left(8);
}

QList<RunFerrowispValidation::MissingTarget> RunFerrowispValidation::missingTargets(const Workflow& flow,
                                                                                   const QSet<QUuid>& existingFlowIDs)
{
    QList<MissingTarget> missing;
    QSet<QString> seen;
    for (const WorkflowNodePtr& node : flow.nodes()) {
        if (node->typeID() != runNodeType)
            continue;
        const RunFerrowispSpec spec = RunFerrowispSpec::fromNodeConfig(node->config());
        for (const RunFerrowispSpec::Invocation& invocation : spec.invocations) {
            if (existingFlowIDs.contains(invocation.workflowID))
                continue;
            const QString key = uuidText(node->id()) + QLatin1Char('|') + uuidText(invocation.workflowID);
            if (seen.contains(key))
                continue;
            seen.insert(key);
            missing.append({node->id(), invocation.workflowID, targetLabel(invocation.cachedName, invocation.workflowID)});
        }
    }
    std::sort(missing.begin(), missing.end(), [](const MissingTarget& a, const MissingTarget& b) {
        const QString an = uuidText(a.runNodeID), bn = uuidText(b.runNodeID);
        if (an != bn)
            return an < bn;
        return uuidText(a.targetFlowID) < uuidText(b.targetFlowID);
    });
    return missing;
}

std::optional<QString> RunFerrowispValidation::summary(const Workflow& flow, const QSet<QUuid>& existingFlowIDs)
{
    const QList<MissingTarget> missing = missingTargets(flow, existingFlowIDs);
    if (missing.isEmpty())
        return std::nullopt;
    QStringList labels;
    for (const MissingTarget& target : missing) {
        if (!labels.contains(target.label))
            labels.append(target.label);
    }
    const qsizetype count = labels.size();
    return QStringLiteral("This flow runs %1 missing %2 (%3).")
        .arg(count)
        .arg(count == 1 ? QStringLiteral("flow") : QStringLiteral("flows"), labels.join(QStringLiteral(", ")));
}

QSet<QUuid> RunFerrowispValidation::refreshCachedNames(Workflow& flow, const QHash<QUuid, QString>& flowNames)
{
    QSet<QUuid> changed;
    for (const WorkflowNodePtr& node : flow.nodes()) {
        if (node->typeID() != runNodeType || !node->config().value(QStringLiteral("runSpec")).mapValue())
            continue;
        RunFerrowispSpec spec = RunFerrowispSpec::fromNodeConfig(node->config());
        bool rewrote = false;
        for (RunFerrowispSpec::Invocation& invocation : spec.invocations) {
            const auto name = flowNames.constFind(invocation.workflowID);
            if (name == flowNames.cend() || invocation.cachedName == *name)
                continue;
            invocation.cachedName = *name;
            rewrote = true;
        }
        if (!rewrote)
            continue;
        node->setConfigValue(QStringLiteral("runSpec"), spec.configValue());
        changed.insert(node->id());
    }
    return changed;
}
