#include "ui/library/librarylists.h"

#include "catalog/nodetyperegistry.h"
#include "model/flowfolder.h"
#include "model/workflow.h"
#include "platform/preferences.h"
#include "triggers/triggerdisplay.h"
#include "ui/common/naturalorder.h"
#include "model/observablefield.h"

#include <algorithm>
#include <vector>

namespace {

bool libraryListsContainsFolded(const QString& text, const QString& query)
{
    return text.toCaseFolded().contains(query);
}

}  // namespace

QString flowStatusLabel(FlowStatus status)
{
    switch (status) {
    case FlowStatus::Running: return QStringLiteral("Running");
    case FlowStatus::NeedsAttention: return QStringLiteral("Needs attention");
    case FlowStatus::Paused: return QStringLiteral("Paused");
    case FlowStatus::Active: return QStringLiteral("Active");
    case FlowStatus::Draft: return QStringLiteral("Draft");
    }
    return {};
}

QString LibraryLists::rawValue(LibraryFilter filter)
{
    switch (filter) {
    case LibraryFilter::All: return QStringLiteral("all");
    case LibraryFilter::Active: return QStringLiteral("active");
    case LibraryFilter::Drafts: return QStringLiteral("drafts");
    case LibraryFilter::NeedsAttention: return QStringLiteral("needsAttention");
    case LibraryFilter::ExposedToAgents: return QStringLiteral("exposedToAgents");
    }
    return {};
}

LibraryLists::LibraryLists(const LibraryListSource& source, Preferences& preferences, QObject* parent)
    : QObject(parent), m_source(source), m_preferences(preferences)
{
    // Connected before any view is: a view reading the lists on a change
    // signal reads them anew.
    for (auto signal : {&LibraryLists::searchTextChanged, &LibraryLists::libraryFilterChanged,
                        &LibraryLists::triggerFilterChanged, &LibraryLists::categoryFiltersChanged,
                        &LibraryLists::sortFieldChanged, &LibraryLists::sortAscendingChanged,
                        &LibraryLists::groupingModeChanged})
        connect(this, signal, this, &LibraryLists::invalidate);
    m_viewMode = preferences.stringValue(LibraryPreferenceKeys::homeViewMode) == QStringLiteral("table")
                     ? ViewMode::Table
                     : ViewMode::Card;
    m_groupingMode = preferences.stringValue(LibraryPreferenceKeys::homeGroupingMode) == QStringLiteral("folder")
                         ? GroupingMode::Folder
                         : GroupingMode::Trigger;
}

// --- the view's settings ---

void LibraryLists::setViewMode(ViewMode mode)
{
    const bool changed = storeChanged(m_viewMode, mode);
    m_preferences.setValue(LibraryPreferenceKeys::homeViewMode,
                           mode == ViewMode::Table ? QStringLiteral("table") : QStringLiteral("card"));
    if (changed)
        emit viewModeChanged();
}

void LibraryLists::setGroupingMode(GroupingMode mode)
{
    const bool changed = storeChanged(m_groupingMode, mode);
    m_preferences.setValue(LibraryPreferenceKeys::homeGroupingMode,
                           mode == GroupingMode::Folder ? QStringLiteral("folder") : QStringLiteral("trigger"));
    if (changed)
        emit groupingModeChanged();
}

void LibraryLists::setSearchText(const QString& text)
{
    if (storeChanged(m_searchText, text))
        emit searchTextChanged();
}

void LibraryLists::setLibraryFilter(LibraryFilter filter)
{
    if (storeChanged(m_libraryFilter, filter))
        emit libraryFilterChanged();
}

void LibraryLists::setTriggerFilter(const std::optional<QString>& key)
{
    if (storeChanged(m_triggerFilter, key))
        emit triggerFilterChanged();
}

void LibraryLists::setCategoryFilters(const QSet<NodeCategory>& categories)
{
    if (storeChanged(m_categoryFilters, categories))
        emit categoryFiltersChanged();
}

void LibraryLists::toggleCategory(NodeCategory category)
{
    QSet<NodeCategory> categories = m_categoryFilters;
    if (!categories.remove(category))
        categories.insert(category);
    setCategoryFilters(categories);
}

void LibraryLists::setSortField(SortField field)
{
    if (storeChanged(m_sortField, field))
        emit sortFieldChanged();
}

void LibraryLists::setSortAscending(bool ascending)
{
    if (storeChanged(m_sortAscending, ascending))
        emit sortAscendingChanged();
}

// --- derived lists ---

QString LibraryLists::query() const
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

std::optional<QUuid> LibraryLists::effectiveFolderID(const Workflow& flow) const
{
    const std::optional<QUuid> id = flow.folderID();
    if (!id || !m_source.folder(*id))
        return std::nullopt;
    return id;
}

void LibraryLists::invalidate()
{
    m_derived = {};
}

void LibraryLists::keepDerivedForThisTurn() const
{
    if (m_forgetQueued)
        return;
    m_forgetQueued = true;
    QMetaObject::invokeMethod(
        const_cast<LibraryLists*>(this),
        [this] {
            m_forgetQueued = false;
            m_derived = {};
        },
        Qt::QueuedConnection);
}

const TriggerDisplay& LibraryLists::triggerOf(const Workflow& flow) const
{
    auto found = m_derived.triggers.constFind(&flow);
    if (found == m_derived.triggers.constEnd()) {
        keepDerivedForThisTurn();
        found = m_derived.triggers.emplace(&flow, TriggerDisplay(flow, flow.types()));
    }
    return *found;
}

QList<Workflow*> LibraryLists::sortedWorkflows() const
{
    QList<Workflow*> flows = m_source.workflows();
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
            statuses.insert(flow, m_source.status(*flow));
    const auto before = [&](const Workflow* a, const Workflow* b) {
        switch (m_sortField) {
        case SortField::Status: return int(statuses.value(a)) < int(statuses.value(b));
        case SortField::Nodes: return a->nodes().size() < b->nodes().size();
        case SortField::Runs: return m_source.runCounts().value(a->id(), 0) < m_source.runCounts().value(b->id(), 0);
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

QList<Workflow*> LibraryLists::searchedWorkflows() const
{
    if (!m_derived.searched) {
        keepDerivedForThisTurn();
        m_derived.searched = computeSearched();
    }
    return *m_derived.searched;
}

QList<Workflow*> LibraryLists::computeSearched() const
{
    QList<Workflow*> sorted = sortedWorkflows();
    const QString folded = query().toCaseFolded();
    if (folded.isEmpty())
        return sorted;
    QList<Workflow*> found;
    for (Workflow* flow : sorted)
        if (libraryListsContainsFolded(flow->name(), folded) || libraryListsContainsFolded(triggerOf(*flow).label, folded))
            found.append(flow);
    return found;
}

QList<Workflow*> LibraryLists::applyFilters(const QList<Workflow*>& flows) const
{
    QList<Workflow*> kept;
    for (Workflow* flow : flows) {
        bool passes = true;
        switch (m_libraryFilter) {
        case LibraryFilter::All: break;
        case LibraryFilter::Active: passes = flow->isEnabled(); break;
        case LibraryFilter::Drafts: passes = !flow->isEnabled(); break;
        case LibraryFilter::NeedsAttention: passes = m_source.failureCounts().value(flow->id(), 0) >= 1; break;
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

QList<Workflow*> LibraryLists::filteredWorkflows() const
{
    QList<Workflow*> searched = searchedWorkflows();
    // A search in force sets the filters aside.
    return isSearching() ? searched : applyFilters(searched);
}

bool LibraryLists::hasActiveFilters() const
{
    return m_libraryFilter != LibraryFilter::All || m_triggerFilter || !m_categoryFilters.isEmpty() || isSearching();
}

QList<FlowCluster> LibraryLists::clusters() const
{
    const QList<Workflow*> candidates = applyFilters(searchedWorkflows());
    const QSet<QUuid> running = m_source.runningIDs();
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
        for (const FlowFolder* folder : m_source.folders()) {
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

LibraryLists::TableSections LibraryLists::tableSections() const
{
    TableSections sections;
    sections.all = filteredWorkflows();
    const QSet<QUuid> running = m_source.runningIDs();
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

qint64 LibraryLists::totalRuns() const
{
    qint64 total = 0;
    for (qint64 count : m_source.runCounts())
        total += count;
    return total;
}

LibraryLists::FilterCounts LibraryLists::filterCounts() const
{
    FilterCounts counts;
    for (const Workflow* flow : m_source.workflows()) {
        ++counts.all;
        if (flow->isEnabled())
            ++counts.active;
        else
            ++counts.drafts;
        if (m_source.failureCounts().value(flow->id(), 0) > 0)
            ++counts.needsAttention;
        if (flow->allowAgentRuns())
            ++counts.exposedToAgents;
    }
    return counts;
}

QHash<QString, int> LibraryLists::triggerGroupCounts() const
{
    QHash<QString, int> counts;
    for (const Workflow* flow : m_source.workflows())
        ++counts[triggerOf(*flow).groupKey];
    return counts;
}
