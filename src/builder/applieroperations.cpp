#include "builder/applieroperations.h"

#include "builder/configvalue.h"
#include "catalog/nodetypeids.h"
#include "catalog/nodetyperegistry.h"
#include "model/blanktrim.h"
#include "model/graphemes.h"
#include "model/uuidtext.h"
#include "model/workflow.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// Each character composed, so a precomposed letter and its decomposed form
// count as one and the same.
QStringList clusters(const QString& text)
{
    QStringList result;
    const QList<QStringView> characters = graphemeViews(text);
    result.reserve(characters.size());
    for (const QStringView character : characters)
        result.append(character.toString().normalized(QString::NormalizationForm_C));
    return result;
}

const QString kNeedsInput = QStringLiteral("{{NEEDS_INPUT:");

} // namespace

namespace {

int clusterDistance(const QStringList& first, const QStringList& second)
{
    const int m = int(first.size());
    const int n = int(second.size());
    if (m == 0)
        return n;
    if (n == 0)
        return m;
    std::vector<int> previous(n + 1), current(n + 1);
    for (int j = 0; j <= n; ++j)
        previous[j] = j;
    for (int i = 1; i <= m; ++i) {
        current[0] = i;
        for (int j = 1; j <= n; ++j) {
            const int substitution = previous[j - 1] + (first[i - 1] == second[j - 1] ? 0 : 1);
            current[j] = std::min({substitution, current[j - 1] + 1, previous[j] + 1});
        }
        std::swap(previous, current);
    }
    return previous[n];
}

constexpr int kNoMatchDistance = 5;

} // namespace

int editDistance(const QString& a, const QString& b)
{
    return clusterDistance(clusters(a), clusters(b));
}

std::optional<TypeIDMatch> closestTypeID(const QString& typeID, const QStringList& candidates)
{
    if (candidates.isEmpty())
        return std::nullopt;
    const QStringList wanted = clusters(typeID);
    QString best;
    int bestDistance = 0;
    bool tied = false;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const QStringList candidate = clusters(candidates[i]);
        // The distance is at least the difference in length; from five on a
        // candidate can neither match nor tie with a match, so a model's
        // overlong id costs no quadratic work on the main thread.
        const int distance = std::abs(int(wanted.size()) - int(candidate.size())) >= kNoMatchDistance
                                 ? kNoMatchDistance
                                 : clusterDistance(wanted, candidate);
        if (i == 0 || distance < bestDistance) {
            best = candidates[i];
            bestDistance = distance;
            tied = false;
        } else if (distance == bestDistance) {
            tied = true;
        }
    }
    if (bestDistance >= kNoMatchDistance)
        return std::nullopt;
    return TypeIDMatch{best, bestDistance <= 2 && !tied};
}

QString typeCorrectionNarration(const QString& from, const QString& to)
{
    return QStringLiteral("Corrected '") + from + QStringLiteral("' \u2192 '") + to + QLatin1Char('\'');
}

QStringList candidateTypeIDs(const NodeTypeRegistry& registry)
{
    QStringList ids;
    for (const NodeTypeDefinition& definition : registry.allDefinitions()) {
        if (!definition.id.startsWith(QStringLiteral("test.")))
            ids.append(definition.id);
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

QList<DraftPosition> sortedByLayer(const QList<DraftPosition>& pairs, const QHash<QString, WorkflowNodePtr>& refToNode,
                                   const QHash<QUuid, int>& layerOf)
{
    const auto rank = [&](const DraftPosition& pair) {
        const WorkflowNodePtr node = refToNode.value(pair.second);
        return node ? layerOf.value(node->id(), 0) : 0;
    };
    QList<std::pair<int, DraftPosition>> ranked;
    ranked.reserve(pairs.size());
    for (const DraftPosition& pair : pairs)
        ranked.append({rank(pair), pair});
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first)
            return a.first < b.first;
        return a.second.first < b.second.first;
    });
    QList<DraftPosition> sorted;
    sorted.reserve(ranked.size());
    for (const auto& entry : ranked)
        sorted.append(entry.second);
    return sorted;
}

QList<Connection> connectionsTouching(const QUuid& nodeID, const Workflow& workflow)
{
    QList<std::pair<QString, Connection>> touching;
    for (const Connection& connection : workflow.connections()) {
        if (connection.sourceNodeID == nodeID || connection.targetNodeID == nodeID)
            touching.append({uuidText(connection.id), connection});
    }
    std::sort(touching.begin(), touching.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<Connection> sorted;
    sorted.reserve(touching.size());
    for (const auto& entry : touching)
        sorted.append(entry.second);
    return sorted;
}

QSet<QString> availableVariableNames(const QUuid& nodeID, const Workflow& workflow,
                                     std::optional<QSet<QString>>& cache)
{
    if (cache)
        return *cache;
    QSet<QString> names;
    for (const PayloadVariable& variable : workflow.availableVariables(nodeID))
        names.insert(variable.key);
    cache = names;
    return names;
}

QStringList templateVariableNames(const QString& text)
{
    QStringList names;
    qsizetype from = 0;
    while (true) {
        const qsizetype open = text.indexOf(QStringLiteral("{{"), from);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(QStringLiteral("}}"), open + 2);
        if (close < 0)
            break;
        const QString inner = text.mid(open + 2, close - open - 2);
        if (!inner.isEmpty() && !inner.contains(QLatin1Char('{')))
            names.append(trimmedSpaceSeparators(inner));
        from = close + 2;
    }
    return names;
}

bool isNeedsInputName(const QString& name)
{
    return (QStringLiteral("{{") + name).startsWith(kNeedsInput);
}

std::optional<ApplyError> checkConnection(const QStringList& connection, const WorkflowNode& source,
                                          const NodeTypeDefinition& sourceDefinition, const WorkflowNode& target,
                                          const NodeTypeDefinition& targetDefinition, const Workflow& workflow)
{
    const QString& sourceRef = connection[0];
    const QString& outletID = connection[1];
    const QString& targetRef = connection[2];
    const QString& inletID = connection[3];
    const auto port = [](const NodeTypeDefinition& definition, const QString& id,
                         PortDirection direction) -> const PortDefinition* {
        for (const PortDefinition& candidate : definition.ports) {
            if (candidate.direction == direction && candidate.id == id)
                return &candidate;
        }
        return nullptr;
    };
    const PortDefinition* outlet = port(sourceDefinition, outletID, PortDirection::Outlet);
    if (!outlet)
        return ApplyError::UnknownPort{sourceRef, outletID, QStringLiteral("outlet")};
    const PortDefinition* inlet = port(targetDefinition, inletID, PortDirection::Inlet);
    if (!inlet)
        return ApplyError::UnknownPort{targetRef, inletID, QStringLiteral("inlet")};
    if (!canConnect(outlet->dataType, inlet->dataType))
        return ApplyError::TypeIncompatible{portDataTypeRawValue(outlet->dataType),
                                            portDataTypeRawValue(inlet->dataType)};
    for (const Connection& existing : workflow.connections()) {
        if (existing.matches(source.id(), outletID, target.id(), inletID))
            return ApplyError::DuplicateConnection{sourceRef, outletID, targetRef, inletID};
    }
    if (source.id() == target.id() || workflow.wouldCreateCycle(source.id(), target.id()))
        return ApplyError::Cycle{sourceRef, outletID, targetRef, inletID};
    return std::nullopt;
}

void applyNodeConfig(const DraftConfig& config, const QString& ref, const WorkflowNodePtr& node,
                     const NodeTypeDefinition& definition, QList<std::pair<WorkflowNodePtr, QString>>* anchors,
                     QList<ConfigEntry>& entries)
{
    const QString anchorKey = QStringLiteral("anchorRef");
    if (anchors && node->typeID() == NodeTypeID::note && config.contains(anchorKey))
        anchors->append({node, config.value(anchorKey)});
    // QMap keeps its keys in ascending order already.
    for (auto it = config.begin(); it != config.end(); ++it) {
        if (it.key() == anchorKey)
            continue;
        ConfigValidation validation = validateConfigValue(it.value(), it.key(), ref, definition);
        if (validation.applied)
            node->setConfigValue(it.key(), validation.typedValue);
        entries.append(ConfigEntry{ref, node, it.key(), it.value(), validation.typedValue, validation.applied,
                                   validation.warnings});
    }
}
