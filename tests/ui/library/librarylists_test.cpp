#include "ui/library/librarylists.h"

#include "catalog/builtinnodetypes.h"
#include "catalog/nodetypeids.h"
#include "catalog/nodetyperegistry.h"
#include "model/flowfolder.h"
#include "model/workflow.h"
#include "platform/preferences.h"

#include "support/manualclock.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace librarylists_test {

// The library as its lists see it, without a store: four flows held here,
// their figures set by hand, the status worked out as the library does.
struct FakeLibrarySource final : LibraryListSource {
    std::vector<std::unique_ptr<Workflow>> flows;
    std::vector<std::unique_ptr<FlowFolder>> folderObjects;
    QHash<QUuid, qint64> runs;
    QHash<QUuid, qint64> failures;
    QSet<QUuid> running;

    QList<Workflow*> workflows() const override
    {
        QList<Workflow*> list;
        for (const auto& flow : flows)
            list << flow.get();
        return list;
    }
    QList<FlowFolder*> folders() const override
    {
        QList<FlowFolder*> list;
        for (const auto& folder : folderObjects)
            list << folder.get();
        return list;
    }
    FlowFolder* folder(const QUuid& id) const override
    {
        for (const auto& folder : folderObjects)
            if (folder->id() == id)
                return folder.get();
        return nullptr;
    }
    FlowStatus status(const Workflow& flow) const override
    {
        if (running.contains(flow.id()))
            return FlowStatus::Running;
        if (failures.value(flow.id(), 0) > 0)
            return FlowStatus::NeedsAttention;
        return flow.isEnabled() ? FlowStatus::Active : FlowStatus::Draft;
    }
    QSet<QUuid> runningIDs() const override { return running; }
    const QHash<QUuid, qint64>& runCounts() const override { return runs; }
    const QHash<QUuid, qint64>& failureCounts() const override { return failures; }
};

struct FlowSpec {
    QString name;
    QString trigger;  // none: a manual flow
    int actions = 0;
    bool enabled = false;
    bool favorite = false;
    bool exposed = false;
    qint64 runs = 0;
    qint64 failures = 0;
    int updatedMinutes = 0;
};

struct LibraryListsTest : ::testing::Test {
    LibraryListsTest()
    {
        ensureBuiltInNodeTypesRegistered();
        // In the library's order; each field tells the flows apart in one
        // sort or filter.
        const FlowSpec specs[] = {
            {"Clip 10", NodeTypeID::triggerClipboard, 1, false, false, false, 0, 0, 3},
            {"clip 9", NodeTypeID::triggerPhotoAdded, 0, false, true, true, 1, 2, 1},
            {"Backup", {}, 0, true, true, false, 0, 0, 2},
            {"Keys", NodeTypeID::triggerKeyboardShortcut, 2, true, false, false, 7, 0, 0},
        };
        for (const FlowSpec& spec : specs) {
            auto flow = std::make_unique<Workflow>(QUuid::createUuid(), spec.name, types, clock);
            if (!spec.trigger.isEmpty())
                flow->addNode(spec.trigger, QPointF(0, 0));
            for (int i = 0; i < spec.actions; ++i)
                flow->addNode(NodeTypeID::actionCopyToClipboard, QPointF(200 * (i + 1), 0));
            flow->setEnabled(spec.enabled);
            flow->setFavorite(spec.favorite);
            flow->setAllowAgentRuns(spec.exposed);
            flow->setUpdatedAt(clock.now().addSecs(60 * spec.updatedMinutes));
            if (spec.runs)
                source.runs.insert(flow->id(), spec.runs);
            if (spec.failures)
                source.failures.insert(flow->id(), spec.failures);
            source.flows.push_back(std::move(flow));
        }
        source.running.insert(named("Backup")->id());
        const QDateTime made = clock.now();
        source.folderObjects.push_back(
            std::make_unique<FlowFolder>(QUuid::createUuid(), "Work", FlowFolder::defaultColorHex, 0, made, made));
        source.folderObjects.push_back(
            std::make_unique<FlowFolder>(QUuid::createUuid(), "Empty", FlowFolder::defaultColorHex, 1, made, made));
        named("Keys")->setFolderID(source.folderObjects.front()->id());
    }

    Workflow* named(const QString& name) const
    {
        for (const auto& flow : source.flows)
            if (flow->name() == name)
                return flow.get();
        return nullptr;
    }
    static QStringList names(const QList<Workflow*>& flows)
    {
        QStringList list;
        for (const Workflow* flow : flows)
            list << flow->name();
        return list;
    }
    static QStringList describe(const QList<FlowCluster>& clusters)
    {
        QStringList lines;
        for (const FlowCluster& cluster : clusters)
            lines << cluster.id().section('-', 0, 0) + ":" + cluster.title + "=" + names(cluster.workflows).join(",");
        return lines;
    }

    QTemporaryDir dir;
    Preferences preferences{std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat)};
    ManualClock clock;
    const NodeTypeRegistry& types = NodeTypeRegistry::shared();
    FakeLibrarySource source;
    LibraryLists lists{source, preferences};
};

TEST_F(LibraryListsTest, SortsByEveryFieldBothWays)
{
    using Field = LibraryLists::SortField;
    struct SortCase {
        Field field;
        bool ascending;
        QStringList order;
    };
    const SortCase cases[] = {
        {Field::Name, true, {"Backup", "clip 9", "Clip 10", "Keys"}},  // natural order, case aside
        {Field::Name, false, {"Keys", "Clip 10", "clip 9", "Backup"}},
        // Clipboard, Keyboard Shortcut, Manual, Photos.
        {Field::Watching, true, {"Clip 10", "Keys", "Backup", "clip 9"}},
        {Field::Status, true, {"Backup", "clip 9", "Keys", "Clip 10"}},  // running, attention, active, draft
        {Field::Status, false, {"Clip 10", "Keys", "clip 9", "Backup"}},
        {Field::Nodes, true, {"Backup", "clip 9", "Clip 10", "Keys"}},
        // Equal counts (no entry is none) keep the library's order either way.
        {Field::Runs, true, {"Clip 10", "Backup", "clip 9", "Keys"}},
        {Field::Runs, false, {"Keys", "clip 9", "Clip 10", "Backup"}},
        {Field::Updated, true, {"Keys", "clip 9", "Backup", "Clip 10"}},
    };
    for (const SortCase& sort : cases) {
        lists.setSortField(sort.field);
        lists.setSortAscending(sort.ascending);
        EXPECT_EQ(names(lists.sortedWorkflows()), sort.order) << int(sort.field) << " ascending " << sort.ascending;
    }
}

TEST_F(LibraryListsTest, FiltersAndSearchNarrowTheSortedList)
{
    using Filter = LibraryLists::LibraryFilter;
    struct FilterCase {
        Filter filter;
        std::optional<QString> trigger;
        QSet<NodeCategory> categories;
        QString search;
        QStringList found;
        bool active;
    };
    const FilterCase cases[] = {
        {Filter::All, {}, {}, {}, {"Backup", "clip 9", "Clip 10", "Keys"}, false},
        {Filter::Active, {}, {}, {}, {"Backup", "Keys"}, true},
        {Filter::Drafts, {}, {}, {}, {"clip 9", "Clip 10"}, true},
        {Filter::NeedsAttention, {}, {}, {}, {"clip 9"}, true},
        {Filter::ExposedToAgents, {}, {}, {}, {"clip 9"}, true},
        {Filter::All, QStringLiteral("inbound"), {}, {}, {"Clip 10"}, true},
        {Filter::Drafts, QStringLiteral("system"), {}, {}, {}, true},
        {Filter::All, {}, {NodeCategory::Action}, {}, {"Clip 10", "Keys"}, true},
        {Filter::All, {}, {NodeCategory::Trigger, NodeCategory::Ai}, {}, {"clip 9", "Clip 10", "Keys"}, true},
        // A search sets the filters aside, and matches the trigger's label.
        {Filter::Active, {}, {}, QStringLiteral(" CLIP "), {"clip 9", "Clip 10"}, true},
        {Filter::All, {}, {}, QStringLiteral("keyboard"), {"Keys"}, true},
        {Filter::All, {}, {}, QStringLiteral("\t "), {"Backup", "clip 9", "Clip 10", "Keys"}, false},
    };
    for (const FilterCase& c : cases) {
        lists.setLibraryFilter(c.filter);
        lists.setTriggerFilter(c.trigger);
        lists.setCategoryFilters(c.categories);
        lists.setSearchText(c.search);
        EXPECT_EQ(names(lists.filteredWorkflows()), c.found)
            << LibraryLists::rawValue(c.filter).toStdString() << " " << c.search.toStdString();
        EXPECT_EQ(lists.hasActiveFilters(), c.active) << LibraryLists::rawValue(c.filter).toStdString();
    }
    EXPECT_EQ(lists.filterCounts(), (LibraryLists::FilterCounts{4, 2, 2, 1, 1}));
    EXPECT_EQ(lists.triggerGroupCounts(),
              (QHash<QString, int>{{"inbound", 1}, {"photos", 1}, {"other", 1}, {"system", 1}}));
    EXPECT_EQ(lists.totalRuns(), 8);
}

TEST_F(LibraryListsTest, GroupsByTriggerOrFolder)
{
    struct GroupCase {
        LibraryLists::GroupingMode grouping;
        QString search;
        QStringList clusters;
    };
    const GroupCase cases[] = {
        // The running flow only under Running now, favourites apart.
        {LibraryLists::GroupingMode::Trigger, {},
         {"running:Running now=Backup", "favorites:Favorites=clip 9", "trigger:Inbound=Clip 10",
          "trigger:System & apps=Keys"}},
        {LibraryLists::GroupingMode::Folder, {},
         {"running:Running now=Backup", "folder:Work=Keys", "folder:Empty=", "ungrouped:Ungrouped=clip 9,Clip 10"}},
        // A search drops the folders without a match, the empty one too.
        {LibraryLists::GroupingMode::Folder, QStringLiteral("clip"), {"ungrouped:Ungrouped=clip 9,Clip 10"}},
    };
    for (const GroupCase& c : cases) {
        lists.setGroupingMode(c.grouping);
        lists.setSearchText(c.search);
        EXPECT_EQ(describe(lists.clusters()), c.clusters) << c.search.toStdString();
    }

    lists.setSearchText({});
    const LibraryLists::TableSections sections = lists.tableSections();
    EXPECT_EQ(names(sections.running), QStringList{"Backup"});
    EXPECT_EQ(names(sections.favorites), QStringList{"clip 9"});
    EXPECT_EQ(names(sections.byFolder.value(source.folderObjects.front()->id())), QStringList{"Keys"});
    EXPECT_EQ(names(sections.ungrouped), (QStringList{"clip 9", "Clip 10"}));
    EXPECT_EQ(names(sections.byTrigger.value("system")), QStringList{"Keys"});
    EXPECT_FALSE(sections.byTrigger.contains("photos")) << "a favourite is listed under Favorites";

    // A folder id naming no folder counts as ungrouped.
    named("Keys")->setFolderID(QUuid::createUuid());
    EXPECT_EQ(lists.effectiveFolderID(*named("Keys")), std::nullopt);
}

// The searched list is kept until the owner says the flows changed: a
// rename read in the same turn shows the old list, after invalidate() the
// new one.
TEST_F(LibraryListsTest, KeptListsAreMadeAgainAfterInvalidate)
{
    lists.setSearchText(QStringLiteral("backup"));
    EXPECT_EQ(names(lists.searchedWorkflows()), QStringList{"Backup"});
    named("Keys")->setName(QStringLiteral("Backup keys"));
    EXPECT_EQ(names(lists.searchedWorkflows()), QStringList{"Backup"});
    lists.invalidate();
    EXPECT_EQ(names(lists.searchedWorkflows()), (QStringList{"Backup", "Backup keys"}));
}

}  // namespace librarylists_test
