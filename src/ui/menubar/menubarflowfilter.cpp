#include "ui/menubar/menubarflowfilter.h"

#include "catalog/nodetyperegistry.h"
#include "model/workflow.h"
#include "triggers/triggerdisplay.h"

#include <QStringList>

#include <algorithm>

namespace MenuBarFlowFilter {

const QList<StatusFilter>& allStatusFilters()
{
    static const QList<StatusFilter> all{StatusFilter::All, StatusFilter::Active, StatusFilter::NeedsAttention,
                                         StatusFilter::Favorites};
    return all;
}

QString rawValue(StatusFilter filter)
{
    switch (filter) {
    case StatusFilter::All: return QStringLiteral("all");
    case StatusFilter::Active: return QStringLiteral("active");
    case StatusFilter::NeedsAttention: return QStringLiteral("needsAttention");
    case StatusFilter::Favorites: return QStringLiteral("favorites");
    }
    return QStringLiteral("all");
}

std::optional<StatusFilter> statusFilterFromRawValue(const QString& raw)
{
    for (StatusFilter filter : allStatusFilters())
        if (rawValue(filter) == raw)
            return filter;
    return std::nullopt;
}

QSet<QString> parseToggledSections(const QString& text)
{
    const QStringList pieces = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return QSet<QString>(pieces.begin(), pieces.end());
}

QString toggleSection(const QString& text, const QString& id)
{
    QSet<QString> ids = parseToggledSections(text);
    if (!ids.remove(id))
        ids.insert(id);
    QStringList sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    return sorted.join(QLatin1Char('\n'));
}

QList<const Workflow*> apply(const QList<const Workflow*>& flows, const Criteria& criteria,
                             const QHash<QUuid, qint64>& failureCounts, const NodeTypeRegistry& types)
{
    const QString query = criteria.searchText.trimmed().toLower();
    // One copy of the registry's table per pass (shared, not deep), not one
    // locked look-up per node.
    const QHash<QString, NodeTypeDefinition> definitions =
        criteria.categories.empty() ? QHash<QString, NodeTypeDefinition>{} : types.definitions();
    const auto hasCategory = [&](const Workflow& flow) {
        for (const WorkflowNodePtr& node : flow.nodes()) {
            const auto it = definitions.constFind(node->typeID());
            if (it != definitions.constEnd() && criteria.categories.contains(it->category))
                return true;
        }
        return false;
    };

    QList<const Workflow*> kept;
    for (const Workflow* flow : flows) {
        if (!query.isEmpty() && !flow->name().toLower().contains(query))
            continue;
        bool passes = true;
        switch (criteria.status) {
        case StatusFilter::All: break;
        case StatusFilter::Active: passes = flow->isEnabled(); break;
        case StatusFilter::NeedsAttention: passes = failureCounts.value(flow->id(), 0) > 0; break;
        case StatusFilter::Favorites: passes = flow->isFavorite(); break;
        }
        if (!passes)
            continue;
        if (!criteria.categories.empty() && !hasCategory(*flow))
            continue;
        kept.append(flow);
    }
    return kept;
}

}  // namespace MenuBarFlowFilter

QList<MenuBarFlowSection> MenuBarFlowSection::build(const QList<const Workflow*>& flows, const QSet<QUuid>& runningIDs,
                                                    const std::function<bool(const Workflow&)>& isFavorite,
                                                    const std::function<GroupInfo(const Workflow&)>& groupInfo)
{
    QList<MenuBarFlowSection> sections;
    MenuBarFlowSection running{QStringLiteral("running"), QStringLiteral("Running now"), QStringLiteral("play.fill"), {}};
    MenuBarFlowSection favorites{QStringLiteral("favorites"), QStringLiteral("Favorites"), QStringLiteral("star.fill"),
                                 {}};
    QHash<QString, MenuBarFlowSection> groups;
    QStringList firstSeen;
    for (const Workflow* flow : flows) {
        if (runningIDs.contains(flow->id())) {
            running.workflowIDs.append(flow->id());
        } else if (isFavorite(*flow)) {
            favorites.workflowIDs.append(flow->id());
        } else {
            const GroupInfo info = groupInfo(*flow);
            auto it = groups.find(info.key);
            if (it == groups.end()) {
                it = groups.insert(info.key, MenuBarFlowSection{info.key, info.title, info.symbol, {}});
                firstSeen.append(info.key);
            }
            it->workflowIDs.append(flow->id());
        }
    }
    if (!running.workflowIDs.isEmpty())
        sections.append(running);
    if (!favorites.workflowIDs.isEmpty())
        sections.append(favorites);
    const QStringList& known = TriggerDisplay::allGroupKeys();
    for (const QString& key : known)
        if (groups.contains(key))
            sections.append(groups.value(key));
    for (const QString& key : firstSeen)
        if (!known.contains(key))
            sections.append(groups.value(key));
    return sections;
}

MenuBarFlowSection::GroupInfo MenuBarFlowSection::triggerGroup(const Workflow& flow)
{
    const QString key = TriggerDisplay(flow).groupKey;
    return {key, TriggerDisplay::groupTitleForKey(key), TriggerDisplay::groupSymbolForKey(key)};
}

namespace MenuBarPopoverLayout {

int listHeight(const QList<MenuBarFlowSection>& sections, const QSet<QString>& toggled)
{
    if (sections.isEmpty())
        return std::min(maxListHeight, std::max(listBottomSpace, minListHeight));
    qint64 total = listBottomSpace;
    for (const MenuBarFlowSection& section : sections) {
        total += sectionHeaderHeight;
        if (!toggled.contains(section.id))
            total += qint64(flowRowHeight) * section.workflowIDs.size();
    }
    return int(std::min<qint64>(maxListHeight, std::max<qint64>(minListHeight, total)));
}

QString summary(qsizetype flowCount, qsizetype runningCount, qint64 totalRuns)
{
    QString text = QString::number(flowCount) + (flowCount == 1 ? QStringLiteral(" flow") : QStringLiteral(" flows"));
    if (runningCount >= 1)
        text += QStringLiteral(" \u00B7 ") + QString::number(runningCount) + QStringLiteral(" running");
    if (totalRuns >= 1)
        text += QStringLiteral(" \u00B7 ") + QString::number(totalRuns) + QStringLiteral(" runs total");
    return text;
}

}  // namespace MenuBarPopoverLayout
