#pragma once

#include "catalog/nodetypedefinition.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <set>

class NodeTypeRegistry;
class Workflow;

// What the tray popover's flow list keeps of the loaded flows, and the
// remembered open and closed sections. Pure functions: nothing here reads
// storage, keeps state or touches the screen.
namespace MenuBarFlowFilter {

// The status chip chosen; `All` is the state with no chip selected.
enum class StatusFilter { All, Active, NeedsAttention, Favorites };

const QList<StatusFilter>& allStatusFilters();
// "all", "active", "needsAttention", "favorites".
QString rawValue(StatusFilter filter);
// Exactly the four raw values (case-sensitive) give a case.
std::optional<StatusFilter> statusFilterFromRawValue(const QString& raw);

// The section ids of the stored toggled-sections text: split at "\n", empty
// pieces dropped, the rest kept as written (no trimming, case kept).
QSet<QString> parseToggledSections(const QString& text);
// The stored text with `id` flipped: the ids sorted ascending, "\n"-joined;
// the empty set is "".
QString toggleSection(const QString& text, const QString& id);

struct Criteria {
    QString searchText;
    StatusFilter status = StatusFilter::All;
    // Alternatives: a flow passes with one node of any of them.
    std::set<NodeCategory> categories;
};

// The flows that pass the search (trimmed, case-insensitive, anywhere in the
// name), the status filter and the category filter, in the given order. A
// node whose type `types` does not know matches no category.
QList<const Workflow*> apply(const QList<const Workflow*>& flows, const Criteria& criteria,
                             const QHash<QUuid, qint64>& failureCounts, const NodeTypeRegistry& types);

}  // namespace MenuBarFlowFilter

// One section of the popover's flow list: "running", "favorites" or a trigger
// group key, with the flows it lists in display order.
struct MenuBarFlowSection {
    QString id;
    QString title;
    QString icon;
    QList<QUuid> workflowIDs;

    bool operator==(const MenuBarFlowSection&) const = default;

    struct GroupInfo {
        QString key;
        QString title;
        QString symbol;
    };

    // Running flows first, then favourites, then one section per trigger
    // group (the known groups in their usual order, then others in the order
    // first seen). Every flow is in exactly one section, flows keep their
    // input order, and no section is empty.
    static QList<MenuBarFlowSection> build(const QList<const Workflow*>& flows, const QSet<QUuid>& runningIDs,
                                           const std::function<bool(const Workflow&)>& isFavorite,
                                           const std::function<GroupInfo(const Workflow&)>& groupInfo);
    // The flow's trigger group as the trigger display names it.
    static GroupInfo triggerGroup(const Workflow& flow);
};

namespace MenuBarPopoverLayout {
inline constexpr int maxListHeight = 620;
inline constexpr int minListHeight = 56;
inline constexpr int sectionHeaderHeight = 36;
inline constexpr int flowRowHeight = 55;
inline constexpr int listBottomSpace = 6;

// The flow list's height: every header, and a row per flow of each open
// section (closed while its id is in `toggled`), between 56 and 620.
int listHeight(const QList<MenuBarFlowSection>& sections, const QSet<QString>& toggled);
// "12 flows · 2 running · 340 runs total"; the running and total parts only
// when not zero.
QString summary(qsizetype flowCount, qsizetype runningCount, qint64 totalRuns);
}  // namespace MenuBarPopoverLayout
