#pragma once

#include "catalog/nodetypedefinition.h"
#include "triggers/triggerdisplay.h"
#include "ui/library/flowcluster.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>

// The category filter is a set of categories.
inline size_t qHash(NodeCategory category, size_t seed = 0)
{
    return ::qHash(int(category), seed);
}

class FlowFolder;
class Preferences;
class Workflow;

namespace LibraryPreferenceKeys {
inline const QString homeViewMode = QStringLiteral("homeViewMode");
inline const QString homeGroupingMode = QStringLiteral("homeGroupingMode");
}  // namespace LibraryPreferenceKeys

// The library status of one flow, in sort order.
enum class FlowStatus { Running, NeedsAttention, Paused, Active, Draft };
QString flowStatusLabel(FlowStatus status);

// What the library's lists are made from: the listed flows and folders and
// the figures that sort and filter them. The library's flows implement it;
// a test hands in a few flows of its own.
class LibraryListSource {
public:
    virtual ~LibraryListSource() = default;
    // In the library's order (the newest first).
    virtual QList<Workflow*> workflows() const = 0;
    virtual QList<FlowFolder*> folders() const = 0;
    virtual FlowFolder* folder(const QUuid& id) const = 0;
    virtual FlowStatus status(const Workflow& flow) const = 0;
    virtual QSet<QUuid> runningIDs() const = 0;
    virtual const QHash<QUuid, qint64>& runCounts() const = 0;
    virtual const QHash<QUuid, qint64>& failureCounts() const = 0;
};

// The library's view settings (cards or table, grouping, search, filters,
// sort) and the lists derived from them and the flows: the searched, sorted
// and filtered flows, the card view's clusters, the table's sections and the
// sidebar's counts.
//
// Main thread only. The lists are computed when read; their costly parts
// (the sorted and searched flows, each flow's trigger display) are kept until
// a setting here changes, the owner says the flows changed (invalidate()) or
// the event loop turns (a node's settings can change without telling the
// library): the page, the grid and the table read them once. A setting
// announces a change only when the value differs; the view mode and the
// grouping are written to the preferences on every assignment.
class LibraryLists : public QObject {
    Q_OBJECT
public:
    enum class ViewMode { Card, Table };
    enum class GroupingMode { Trigger, Folder };
    enum class SortField { Name, Watching, Status, Nodes, Runs, Updated };
    enum class LibraryFilter { All, Active, Drafts, NeedsAttention, ExposedToAgents };
    static QString rawValue(LibraryFilter filter);

    // The table's partition of the flat list.
    struct TableSections {
        QList<Workflow*> all;
        QList<Workflow*> running;
        QList<Workflow*> favorites;
        QHash<QUuid, QList<Workflow*>> byFolder;
        QList<Workflow*> ungrouped;
        QHash<QString, QList<Workflow*>> byTrigger;
    };
    struct FilterCounts {
        int all = 0;
        int active = 0;
        int drafts = 0;
        int needsAttention = 0;
        int exposedToAgents = 0;
        bool operator==(const FilterCounts&) const = default;
    };

    // Reads the view mode and the grouping from `preferences`.
    LibraryLists(const LibraryListSource& source, Preferences& preferences, QObject* parent = nullptr);

    // --- the view's settings ---
    ViewMode viewMode() const { return m_viewMode; }
    GroupingMode groupingMode() const { return m_groupingMode; }
    QString searchText() const { return m_searchText; }
    LibraryFilter libraryFilter() const { return m_libraryFilter; }
    std::optional<QString> triggerFilter() const { return m_triggerFilter; }
    QSet<NodeCategory> categoryFilters() const { return m_categoryFilters; }
    SortField sortField() const { return m_sortField; }
    bool sortAscending() const { return m_sortAscending; }

    // Every assignment is written to the preferences, equal or not.
    void setViewMode(ViewMode mode);
    void setGroupingMode(GroupingMode mode);
    void setSearchText(const QString& text);
    void setLibraryFilter(LibraryFilter filter);
    void setTriggerFilter(const std::optional<QString>& key);
    void setCategoryFilters(const QSet<NodeCategory>& categories);
    void toggleCategory(NodeCategory category);
    void setSortField(SortField field);
    void setSortAscending(bool ascending);

    // --- derived lists ---
    QList<Workflow*> sortedWorkflows() const;
    QList<Workflow*> searchedWorkflows() const;
    QList<Workflow*> applyFilters(const QList<Workflow*>& flows) const;
    QList<Workflow*> filteredWorkflows() const;
    bool hasActiveFilters() const;
    bool isSearching() const { return !query().isEmpty(); }
    QList<FlowCluster> clusters() const;
    TableSections tableSections() const;
    qint64 totalRuns() const;
    FilterCounts filterCounts() const;
    QHash<QString, int> triggerGroupCounts() const;
    // The search text without spaces and tabs at either end.
    QString query() const;
    // The folder a flow is shown in: its folder when that exists, else none
    // (a folder id naming no folder counts as ungrouped).
    std::optional<QUuid> effectiveFolderID(const Workflow& flow) const;

    // The flows, the folders or their figures changed: the kept lists are
    // made again on the next read. The owner connects its change signals
    // here before any view connects, so a view reading the lists on a
    // change reads them anew.
    void invalidate();

signals:
    void viewModeChanged();
    void groupingModeChanged();
    void searchTextChanged();
    void libraryFilterChanged();
    void triggerFilterChanged();
    void categoryFiltersChanged();
    void sortFieldChanged();
    void sortAscendingChanged();

private:
    struct Derived {
        std::optional<QList<Workflow*>> searched;
        QHash<const Workflow*, TriggerDisplay> triggers;
    };
    const TriggerDisplay& triggerOf(const Workflow& flow) const;
    QList<Workflow*> computeSearched() const;
    void keepDerivedForThisTurn() const;

    const LibraryListSource& m_source;
    Preferences& m_preferences;
    ViewMode m_viewMode = ViewMode::Card;
    GroupingMode m_groupingMode = GroupingMode::Trigger;
    QString m_searchText;
    LibraryFilter m_libraryFilter = LibraryFilter::All;
    std::optional<QString> m_triggerFilter;
    QSet<NodeCategory> m_categoryFilters;
    SortField m_sortField = SortField::Name;
    bool m_sortAscending = true;
    mutable Derived m_derived;
    mutable bool m_forgetQueued = false;
};
