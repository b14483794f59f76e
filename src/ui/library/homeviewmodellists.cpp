#include "ui/library/homeviewmodel.h"

#include "catalog/nodetyperegistry.h"
#include "model/flowfolder.h"
#include "model/workflow.h"
#include "triggers/triggerdisplay.h"
#include "ui/common/naturalorder.h"

#include <algorithm>
#include <vector>

namespace {

bool containsCaseInsensitive(const QString& text, const QString& query)
{
    return text.toCaseFolded().contains(query);
}

}  // namespace

QString HomeViewModel::query() const
{
    qsizetype begin = 0;
    qsizetype end = m_searchText.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (begin < end && blank(m_searchText.at(begin)))
        ++begin;
    while (end > begin && blank(m_searchText.at(end - 1)))
        --end;
    return m_searchText.mid(begin, end - begin);
}

std::optional<QUuid> HomeViewModel::effectiveFolderID(const Workflow& flow) const
{
    const std::optional<QUuid> id = flow.folderID();
    if (!id || !folder(*id))
        return std::nullopt;
    return id;
}

void HomeViewModel::forgetDerived()
{
    m_derived = {};
}

void HomeViewModel::keepDerivedForThisTurn() const
{
    if (m_forgetQueued)
        return;
    m_forgetQueued = true;
    QMetaObject::invokeMethod(
        const_cast<HomeViewModel*>(this),
        [this] {
            m_forgetQueued = false;
            m_derived = {};
        },
        Qt::QueuedConnection);
}

const TriggerDisplay& HomeViewModel::triggerOf(const Workflow& flow) const
{
    auto found = m_derived.triggers.constFind(&flow);
    if (found == m_derived.triggers.constEnd()) {
        keepDerivedForThisTurn();
        found = m_derived.triggers.emplace(&flow, TriggerDisplay(flow, flow.types()));
    }
    return *found;
}

QList<Workflow*> HomeViewModel::sortedWorkflows() const
{
    QList<Workflow*> flows = workflows();
    const bool ascending = m_sortAscending;
    if (m_sortField == SortField::Name || m_sortField == SortField::Watching) {
        std::vector<std::pair<NaturalKey, Workflow*>> keyed;
        keyed.reserve(size_t(flows.size()));
        for (Workflow* flow : flows)
            keyed.emplace_back(NaturalKey(m_sortField == SortField::Name ? flow->name()
                                                                          : triggerOf(*flow).label),
                               flow);
        std::stable_sort(keyed.begin(), keyed.end(), [ascending](const auto& left, const auto& right) {
            return ascending ? left.first.compare(right.first) < 0 : right.first.compare(left.first) < 0;
        });
        for (size_t i = 0; i < keyed.size(); ++i)
            flows[qsizetype(i)] = keyed[i].second;
        return flows;
    }
    QHash<const Workflow*, FlowStatus> statuses;
    if (m_sortField == SortField::Status)
        for (Workflow* flow : flows)
            statuses.insert(flow, status(*flow));
    const auto before = [&](const Workflow* a, const Workflow* b) {
        switch (m_sortField) {
        case SortField::Status: return int(statuses.value(a)) < int(statuses.value(b));
        case SortField::Nodes: return a->nodes().size() < b->nodes().size();
        case SortField::Runs: return m_runCounts.value(a->id(), 0) < m_runCounts.value(b->id(), 0);
        case SortField::Updated: return a->updatedAt() < b->updatedAt();
        case SortField::Name:
        case SortField::Watching: break;
        }
        return false;
    };
    std::stable_sort(flows.begin(), flows.end(), [&](const Workflow* left, const Workflow* right) {
        return ascending ? before(left, right) : before(right, left);
    });
    return flows;
}

QList<Workflow*> HomeViewModel::searchedWorkflows() const
{
    if (!m_derived.searched) {
        keepDerivedForThisTurn();
        m_derived.searched = computeSearched();
    }
    return *m_derived.searched;
}

QList<Workflow*> HomeViewModel::computeSearched() const
{
    QList<Workflow*> sorted = sortedWorkflows();
    const QString folded = query().toCaseFolded();
    if (folded.isEmpty())
        return sorted;
    QList<Workflow*> found;
    for (Workflow* flow : sorted)
        if (containsCaseInsensitive(flow->name(), folded) || containsCaseInsensitive(triggerOf(*flow).label, folded))
            found.append(flow);
    return found;
}

QList<Workflow*> HomeViewModel::applyFilters(const QList<Workflow*>& flows) const
{
    QList<Workflow*> kept;
    for (Workflow* flow : flows) {
        bool passes = true;
        switch (m_libraryFilter) {
        case LibraryFilter::All: break;
        case LibraryFilter::Active: passes = flow->isEnabled(); break;
        case LibraryFilter::Drafts: passes = !flow->isEnabled(); break;
        case LibraryFilter::NeedsAttention: passes = m_failureCounts.value(flow->id(), 0) >= 1; break;
        case LibraryFilter::ExposedToAgents: passes = flow->allowAgentRuns(); break;
        }
        if (passes && m_triggerFilter)
            passes = triggerOf(*flow).groupKey == *m_triggerFilter;
        if (passes && !m_categoryFilters.isEmpty()) {
            passes = std::any_of(flow->nodes().cbegin(), flow->nodes().cend(), [&](const WorkflowNodePtr& node) {
                const auto definition = flow->types().definition(node->typeID());
                return definition && m_categoryFilters.contains(definition->category);
            });
        }
        if (passes)
            kept.append(flow);
    }
    return kept;
}

QList<Workflow*> HomeViewModel::filteredWorkflows() const
{
    QList<Workflow*> searched = searchedWorkflows();
    // A search in force sets the filters aside.
    return isSearching() ? searched : applyFilters(searched);
}

bool HomeViewModel::hasActiveFilters() const
{
    return m_libraryFilter != LibraryFilter::All || m_triggerFilter || !m_categoryFilters.isEmpty() || isSearching();
}

QList<FlowCluster> HomeViewModel::clusters() const
{
    const QList<Workflow*> candidates = applyFilters(searchedWorkflows());
    const QSet<QUuid> running = runningIDs();
    QList<Workflow*> runningFlows;
    QList<Workflow*> rest;
    for (Workflow* flow : candidates)
        (running.contains(flow->id()) ? runningFlows : rest).append(flow);

    QList<FlowCluster> result;
    if (!runningFlows.isEmpty())
        result.append({FlowCluster::Kind::runningNow(), QStringLiteral("Running now"), QStringLiteral("play.circle"),
                       std::nullopt, runningFlows});
    if (m_groupingMode == GroupingMode::Folder) {
        const bool filtered = hasActiveFilters();
        QHash<QUuid, QList<Workflow*>> byFolder;
        QList<Workflow*> ungrouped;
        for (Workflow* flow : rest) {
            if (const auto folderID = effectiveFolderID(*flow))
                byFolder[*folderID].append(flow);
            else
                ungrouped.append(flow);
        }
        for (const auto& folder : m_folders) {
            const QList<Workflow*> flows = byFolder.value(folder->id());
            if (!flows.isEmpty() || !filtered)
                result.append({FlowCluster::Kind::folder(folder->id()), folder->name(), QStringLiteral("folder.fill"),
                               folder->colorHex(), flows});
        }
        if (!ungrouped.isEmpty())
            result.append({FlowCluster::Kind::ungrouped(), QStringLiteral("Ungrouped"), QStringLiteral("tray"),
                           std::nullopt, ungrouped});
        return result;
    }
    QList<Workflow*> favorites;
    QHash<QString, QList<Workflow*>> byKey;
    for (Workflow* flow : rest) {
        if (flow->isFavorite())
            favorites.append(flow);
        else
            byKey[triggerOf(*flow).groupKey].append(flow);
    }
    if (!favorites.isEmpty())
        result.append({FlowCluster::Kind::favorites(), QStringLiteral("Favorites"), QStringLiteral("star.fill"),
                       std::nullopt, favorites});
    for (const QString& key : TriggerDisplay::allGroupKeys()) {
        const QList<Workflow*> flows = byKey.value(key);
        if (!flows.isEmpty())
            result.append({FlowCluster::Kind::trigger(key), TriggerDisplay::groupTitleForKey(key),
                           TriggerDisplay::groupSymbolForKey(key), std::nullopt, flows});
    }
    return result;
}

HomeViewModel::TableSections HomeViewModel::tableSections() const
{
    TableSections sections;
    sections.all = filteredWorkflows();
    const QSet<QUuid> running = runningIDs();
    for (Workflow* flow : std::as_const(sections.all)) {
        if (running.contains(flow->id())) {
            sections.running.append(flow);
            continue;
        }
        if (flow->isFavorite())
            sections.favorites.append(flow);
        if (const auto folderID = effectiveFolderID(*flow))
            sections.byFolder[*folderID].append(flow);
        else
            sections.ungrouped.append(flow);
        if (!flow->isFavorite())
            sections.byTrigger[triggerOf(*flow).groupKey].append(flow);
    }
    return sections;
}

qint64 HomeViewModel::totalRuns() const
{
    qint64 total = 0;
    for (qint64 count : m_runCounts)
        total += count;
    return total;
}

HomeViewModel::FilterCounts HomeViewModel::filterCounts() const
{
    FilterCounts counts;
    for (const auto& flow : m_workflows) {
        ++counts.all;
        if (flow->isEnabled())
            ++counts.active;
        else
            ++counts.drafts;
        if (m_failureCounts.value(flow->id(), 0) > 0)
            ++counts.needsAttention;
        if (flow->allowAgentRuns())
            ++counts.exposedToAgents;
    }
    return counts;
}

QHash<QString, int> HomeViewModel::triggerGroupCounts() const
{
    QHash<QString, int> counts;
    for (const auto& flow : m_workflows)
        ++counts[triggerOf(*flow).groupKey];
    return counts;
}

void HomeViewModel::toggleCategory(NodeCategory category)
{
    QSet<NodeCategory> categories = m_categoryFilters;
    if (!categories.remove(category))
        categories.insert(category);
    setCategoryFilters(categories);
}
