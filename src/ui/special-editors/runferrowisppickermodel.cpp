#include "ui/special-editors/runferrowisppickermodel.h"

#include "model/uuidtext.h"
#include "ui/common/naturalorder.h"

#include <algorithm>

RunFerrowispPickerModel::RunFerrowispPickerModel(const QUuid& currentFlowID, const QList<Candidate>& allFlows,
                                                 const AnyCodable::Map& nodeConfig)
    : spec(RunFerrowispSpec::fromNodeConfig(nodeConfig))
{
    m_candidates.reserve(allFlows.size());
    for (const Candidate& flow : allFlows) {
        if (flow.id != currentFlowID)
            m_candidates.append(flow);
    }
    std::stable_sort(m_candidates.begin(), m_candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return naturalCompare(a.name, b.name) < 0; });
    const auto onErrorValue = nodeConfig.constFind(QStringLiteral("onError"));
    if (onErrorValue != nodeConfig.cend() && onErrorValue->stringValue() == QStringLiteral("continue"))
        onError = OnError::continue_;
}

QList<RunFerrowispPickerModel::Candidate> RunFerrowispPickerModel::availableCandidates() const
{
    QList<Candidate> result;
    for (const Candidate& candidate : m_candidates) {
        const bool called = std::any_of(spec.invocations.cbegin(), spec.invocations.cend(),
                                        [&](const auto& invocation) { return invocation.workflowID == candidate.id; });
        if (!called)
            result.append(candidate);
    }
    return result;
}

QString RunFerrowispPickerModel::displayName(const RunFerrowispSpec::Invocation& invocation) const
{
    for (const Candidate& candidate : m_candidates) {
        if (candidate.id == invocation.workflowID)
            return candidate.name;
    }
    if (invocation.cachedName && !invocation.cachedName->isEmpty())
        return *invocation.cachedName;
    return uuidText(invocation.workflowID).left(8);
}

bool RunFerrowispPickerModel::addFlow(const QUuid& id)
{
    if (spec.invocations.size() >= maximumFlows)
        return false;
    const auto found = std::find_if(m_candidates.cbegin(), m_candidates.cend(),
                                    [&id](const Candidate& candidate) { return candidate.id == id; });
    if (found == m_candidates.cend())
        return false;
    RunFerrowispSpec::Invocation invocation;
    invocation.id = QUuid::createUuid();
    invocation.workflowID = found->id;
    invocation.cachedName = found->name;
    spec.invocations.append(invocation);
    spec.assignNamespaces();
    return true;
}

void RunFerrowispPickerModel::removeInvocation(int index)
{
    if (index < 0 || index >= spec.invocations.size())
        return;
    spec.invocations.removeAt(index);
    spec.assignNamespaces();
}

void RunFerrowispPickerModel::moveInvocation(int from, int to)
{
    const int count = int(spec.invocations.size());
    if (from < 0 || from >= count || to < 0 || to > count || to == from)
        return;
    const RunFerrowispSpec::Invocation moved = spec.invocations.takeAt(from);
    spec.invocations.insert(to > from ? to - 1 : to, moved);
    spec.assignNamespaces();
}

void RunFerrowispPickerModel::setNamespace(const QString& text, int index)
{
    if (index < 0 || index >= spec.invocations.size())
        return;
    spec.invocations[index].namespace_ = text.trimmed();
    spec.assignNamespaces();
}

QList<std::pair<QString, AnyCodable>> RunFerrowispPickerModel::configUpdates() const
{
    return {{QStringLiteral("runSpec"), AnyCodable(spec.configValue())},
            {QStringLiteral("onError"), AnyCodable(onError == OnError::continue_ ? QStringLiteral("continue")
                                                                                 : QStringLiteral("stop"))}};
}
