#include "ui/menubar/menubarflowfilter.h"
#include "ui/menubar/menubarpopovermodel.h"
#include "platform/notificationcenter.h"
#include "ui/common/sharedflowlist.h"

#include "catalog/builtinnodetypes.h"
#include "catalog/nodetypeids.h"
#include "catalog/nodetyperegistry.h"
#include "engine/executionrun.h"
#include "model/workflow.h"
#include "platform/preferences.h"
#include "store/databasemanager.h"
#include "store/executionstore.h"
#include "store/workflowstore.h"
#include "support/manualclock.h"
#include "support/storedflowsread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSettings>
#include <QTemporaryDir>
#include "platform/backgroundqueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {

using namespace MenuBarFlowFilter;
const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);

WorkflowSnapshot flowOf(const QString& name, const QStringList& nodeTypes, bool enabled = false, bool favorite = false)
{
    WorkflowSnapshot flow;
    flow.id = QUuid::createUuid();
    flow.name = name;
    flow.isEnabled = enabled;
    flow.isFavorite = favorite;
    flow.createdAt = t0;
    flow.updatedAt = t0;
    int x = 0;
    for (const QString& type : nodeTypes) {
        WorkflowNodeData node;
        node.id = QUuid::createUuid();
        node.typeID = type;
        node.position = QPointF(x += 200, 0);
        flow.nodes.insert(node.id, node);
    }
    return flow;
}

// Live flows over the built-in node types, which the trigger groups read from
// the shared registry.
struct Flows : ::testing::Test {
    NodeTypeRegistry types;
    NodeTypeRegistry* previous = nullptr;
    std::vector<std::unique_ptr<Workflow>> owned;
    void SetUp() override
    {
        registerBuiltInNodeTypes(types);
        previous = NodeTypeRegistry::exchangeShared(&types);
    }
    void TearDown() override { NodeTypeRegistry::exchangeShared(previous); }
    const Workflow* add(const WorkflowSnapshot& snapshot)
    {
        owned.push_back(Workflow::fromSnapshot(snapshot));
        return owned.back().get();
    }
    QList<const Workflow*> all() const
    {
        QList<const Workflow*> list;
        for (const auto& flow : owned)
            list.append(flow.get());
        return list;
    }
    static QStringList names(const QList<const Workflow*>& flows)
    {
        QStringList list;
        for (const Workflow* flow : flows)
            list << flow->name();
        return list;
    }
    QList<MenuBarFlowSection> sections(const QSet<QUuid>& running = {}) const
    {
        return MenuBarFlowSection::build(all(), running, [](const Workflow& f) { return f.isFavorite(); },
                                         &MenuBarFlowSection::triggerGroup);
    }
};

TEST(MenuBarFlowFilterTest, StatusFilterRawValuesAndToggledSections)
{
    for (StatusFilter filter : allStatusFilters())
        EXPECT_EQ(statusFilterFromRawValue(rawValue(filter)), filter);
    EXPECT_EQ(rawValue(StatusFilter::NeedsAttention), "needsAttention");
    EXPECT_EQ(statusFilterFromRawValue("Active"), std::nullopt);
    EXPECT_EQ(statusFilterFromRawValue("needsattention"), std::nullopt);

    const struct {
        QString text;
        QSet<QString> ids;
    } parses[] = {
        {"", {}},
        {"\n\nrunning\n", {"running"}},
        {"agents\nwebhooks", {"agents", "webhooks"}},
        {" running", {" running"}},  // a blank makes another id
    };
    for (const auto& c : parses)
        EXPECT_EQ(parseToggledSections(c.text), c.ids) << c.text.toStdString();

    EXPECT_EQ(toggleSection("", "webhooks"), "webhooks");
    EXPECT_EQ(toggleSection("webhooks", "agents"), "agents\nwebhooks");
    EXPECT_EQ(toggleSection(toggleSection("agents", "running"), "running"), "agents") << "a double toggle";
    EXPECT_EQ(toggleSection("\nagents\n", "agents"), "");
}

TEST_F(Flows, SearchStatusAndCategoriesCombine)
{
    const Workflow* report = add(flowOf("Daily Report", {NodeTypeID::triggerSchedule, NodeTypeID::aiPrompt}, true));
    const Workflow* photos = add(flowOf("photo backup", {NodeTypeID::triggerDirectoryChanged}, false, true));
    add(flowOf("Unknown kinds", {"vendor.mystery"}, true));
    const QHash<QUuid, qint64> failures{{photos->id(), 1}, {report->id(), 0}};
    const auto run = [&](Criteria criteria) { return names(apply(all(), criteria, failures, types)); };

    const struct {
        const char* what;
        Criteria criteria;
        QStringList kept;
    } cases[] = {
        {"blanks filter nothing", {"  \n ", StatusFilter::All, {}}, {"Daily Report", "photo backup", "Unknown kinds"}},
        {"trimmed, any case, anywhere", {"  REPORT ", StatusFilter::All, {}}, {"Daily Report"}},
        {"only the name", {"trigger", StatusFilter::All, {}}, {}},
        {"active", {"", StatusFilter::Active, {}}, {"Daily Report", "Unknown kinds"}},
        {"needs attention", {"", StatusFilter::NeedsAttention, {}}, {"photo backup"}},
        {"favorites", {"", StatusFilter::Favorites, {}}, {"photo backup"}},
        {"categories are alternatives", {"", StatusFilter::All, {NodeCategory::Ai, NodeCategory::Trigger}},
         {"Daily Report", "photo backup"}},
        {"unregistered types match no category", {"unknown", StatusFilter::All, {NodeCategory::Action}}, {}},
        {"all tests must hold", {"photo", StatusFilter::Active, {NodeCategory::Trigger}}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(run(c.criteria), c.kept) << c.what;
}

TEST_F(Flows, SectionsTakeRunningOverFavouritesOverGroupsInGroupOrder)
{
    const Workflow* schedule = add(flowOf("Nightly", {NodeTypeID::triggerSchedule}));
    const Workflow* folderA = add(flowOf("Inbox A", {NodeTypeID::triggerDirectoryChanged}));
    const Workflow* bare = add(flowOf("No trigger", {}));
    const Workflow* folderB = add(flowOf("Inbox B", {NodeTypeID::triggerFileChanged}));
    const Workflow* favourite = add(flowOf("Starred", {NodeTypeID::triggerSchedule}, false, true));

    EXPECT_EQ(sections(), (QList<MenuBarFlowSection>{
                              {"favorites", "Favorites", "star.fill", {favourite->id()}},
                              {"folders", "Folder watchers", "folder", {folderA->id(), folderB->id()}},
                              {"schedules", "Schedules", "clock", {schedule->id()}},
                              {"other", "Other", "bolt.fill", {bare->id()}},
                          }));
    // A running favourite is listed once, under "Running now", and the
    // favourites section goes rather than stay empty.
    const auto running = sections({favourite->id(), folderB->id()});
    ASSERT_EQ(running.size(), 4);
    EXPECT_EQ(running[0], (MenuBarFlowSection{"running", "Running now", "play.fill", {folderB->id(), favourite->id()}}));
    EXPECT_EQ(running[1].id, "folders");
    EXPECT_EQ(running[1].workflowIDs, QList<QUuid>{folderA->id()});
    EXPECT_TRUE(MenuBarFlowSection::build({}, {}, [](const Workflow&) { return false; },
                                          &MenuBarFlowSection::triggerGroup)
                    .isEmpty());

    // Keys outside the known groups follow them, in the order first seen.
    const auto custom = MenuBarFlowSection::build(
        all(), {}, [](const Workflow&) { return false; }, [](const Workflow& f) {
            return MenuBarFlowSection::GroupInfo{f.name().startsWith("Inbox") ? "zeta" : f.name() == "Nightly" ? "alpha" : "other",
                                                 f.name(), "bolt"};
        });
    QStringList ids;
    for (const auto& section : custom)
        ids << section.id;
    EXPECT_EQ(ids, (QStringList{"other", "alpha", "zeta"}));
}

TEST(MenuBarPopoverLayoutTest, ListHeightAndSummary)
{
    const QList<QUuid> one{QUuid::createUuid()};
    QList<QUuid> eleven;
    for (int i = 0; i < 11; ++i)
        eleven << QUuid::createUuid();
    const MenuBarFlowSection a{"folders", "Folder watchers", "folder", one};
    const MenuBarFlowSection b{"schedules", "Schedules", "clock", eleven};
    EXPECT_EQ(MenuBarPopoverLayout::listHeight({}, {}), 56);
    EXPECT_EQ(MenuBarPopoverLayout::listHeight({a}, {}), 97);
    EXPECT_EQ(MenuBarPopoverLayout::listHeight({b}, {}), 620) << "647 is cut";
    EXPECT_EQ(MenuBarPopoverLayout::listHeight({a, b}, {"schedules"}), 6 + 36 + 55 + 36) << "closed: header only";
    EXPECT_EQ(MenuBarPopoverLayout::listHeight({a}, {"folders"}), 56);

    EXPECT_EQ(MenuBarPopoverLayout::summary(0, 0, 0), "0 flows");
    EXPECT_EQ(MenuBarPopoverLayout::summary(1, 1, 0), "1 flow \u00B7 1 running");
    EXPECT_EQ(MenuBarPopoverLayout::summary(12, 2, 340), "12 flows \u00B7 2 running \u00B7 340 runs total");
    EXPECT_EQ(MenuBarPopoverLayout::summary(5, 0, 8), "5 flows \u00B7 8 runs total");
}

// The model over a real database file.
struct ModelLoad : ::testing::Test {
    QTemporaryDir folder;
    DatabaseManager db{folder.filePath("flows.sqlite")};
    std::shared_ptr<WorkflowStore> store = std::make_shared<WorkflowStore>(db);
    std::shared_ptr<ExecutionStore> runs = std::make_shared<ExecutionStore>(db, folder.filePath("blobs"));
    Preferences preferences{std::make_unique<QSettings>(folder.filePath("prefs.ini"), QSettings::IniFormat)};

    void addRun(const QUuid& flow, ExecutionRunStatus status, int second)
    {
        ExecutionRun run = ExecutionRun::started(flow, t0.addSecs(second));
        run.status = status;
        run.endTime = t0.addSecs(second + 1);
        ASSERT_TRUE(runs->save(run).has_value());
    }
    // The model's reads; no read may outlive the database file.
    BackgroundQueue reads{QStringLiteral("model-reads"), 2};
    void TearDown() override { reads.close(); }
    ManualClock clock;
    NotificationCenter center;
    SharedFlowList flowList{{storedFlowsRead(store), reads, center}};
    MenuBarPopoverModel::Dependencies dependencies()
    {
        return {flowList, runs, preferences, reads, NodeTypeRegistry::shared(), clock};
    }
    static void waitForLoad(MenuBarPopoverModel& model)
    {
        QEventLoop loop;
        QObject::connect(&model, &MenuBarPopoverModel::isLoadingChanged, &loop, [&](bool loading) {
            if (!loading)
                loop.quit();
        });
        model.load();
        loop.exec();
    }
};

TEST_F(ModelLoad, FlowsArriveBeforeCountsAndEachFailureEmptiesOnlyItsField)
{
    const WorkflowSnapshot a = flowOf("A", {}), b = flowOf("B", {});
    ASSERT_TRUE(store->save(a).has_value());
    ASSERT_TRUE(store->save(b).has_value());
    addRun(a.id, ExecutionRunStatus::Failed, 0);
    addRun(a.id, ExecutionRunStatus::Completed, 10);
    addRun(b.id, ExecutionRunStatus::Cancelled, 20);
    preferences.setValue(PreferenceKeys::allTriggersDisabled, true);

    {
        MenuBarPopoverModel model(dependencies());
        EXPECT_TRUE(model.isLoading());
        EXPECT_TRUE(model.globalPause()) << "read when made";
        QStringList order;
        for (auto [signal, name] : {std::pair{&MenuBarPopoverModel::workflowsChanged, "flows"},
                                    std::pair{&MenuBarPopoverModel::runCountsChanged, "runs"},
                                    std::pair{&MenuBarPopoverModel::failureCountsChanged, "failures"},
                                    std::pair{&MenuBarPopoverModel::recentRunStatusesChanged, "samples"},
                                    std::pair{&MenuBarPopoverModel::totalRunsChanged, "total"}})
            QObject::connect(&model, signal, &model, [&order, name] { order << name; });
        preferences.setValue(PreferenceKeys::allTriggersDisabled, false);
        waitForLoad(model);
        EXPECT_EQ(order, (QStringList{"flows", "runs", "failures", "samples", "total"}));
        EXPECT_TRUE(model.globalPause()) << "a later change waits for the next opening";
        EXPECT_EQ(model.workflows().size(), 2);
        EXPECT_EQ(model.runCounts(), (QHash<QUuid, qint64>{{a.id, 2}, {b.id, 1}}));
        EXPECT_EQ(model.failureCounts(), (QHash<QUuid, qint64>{{a.id, 1}}));
        EXPECT_EQ(model.recentRunStatuses().value(a.id).size(), 2);
        EXPECT_EQ(model.recentRunStatuses().value(a.id).first().status, "completed") << "newest first";
        EXPECT_EQ(model.totalRuns(), 3);
    }

    // The flows and the samples cannot be read; the counts still can.
    {
        auto session = db.session();  // holds the database until it goes
        ASSERT_TRUE(session.has_value());
        ASSERT_TRUE(session->execute("ALTER TABLE executions RENAME COLUMN end_time TO finished").has_value());
        ASSERT_TRUE(session->execute("ALTER TABLE workflows RENAME TO workflows_elsewhere").has_value());
    }
    MenuBarPopoverModel model(dependencies());
    EXPECT_FALSE(model.globalPause());
    waitForLoad(model);
    EXPECT_TRUE(model.workflows().isEmpty());
    EXPECT_TRUE(model.recentRunStatuses().isEmpty());
    EXPECT_EQ(model.runCounts().size(), 2);
    EXPECT_EQ(model.failureCounts().value(a.id), 1);
    EXPECT_EQ(model.totalRuns(), 3);
    EXPECT_FALSE(model.isLoading());
}

// The popover and any other screen that lists flows share one read of the
// library; a flow saved elsewhere (the editor's save notice) reaches both.
TEST_F(ModelLoad, OneReadServesTwoScreensAndASaveRefreshesBoth)
{
    ASSERT_TRUE(store->save(flowOf("A", {})).has_value());
    std::atomic<int> readCount = 0;
    SharedFlowList shared{{[&readCount, read = storedFlowsRead(store)] {
                               ++readCount;
                               return read();
                           },
                           reads, center}};
    const auto settle = [this] {
        reads.waitForIdle();
        QCoreApplication::processEvents();
    };
    MenuBarPopoverModel first({shared, runs, preferences, reads, NodeTypeRegistry::shared(), clock});
    MenuBarPopoverModel second({shared, runs, preferences, reads, NodeTypeRegistry::shared(), clock});
    first.load();
    second.load();
    settle();
    EXPECT_EQ(readCount, 1);
    EXPECT_EQ(first.workflows().size(), 1);
    EXPECT_EQ(second.workflows().size(), 1);
    EXPECT_FALSE(first.isLoading());
    EXPECT_FALSE(second.isLoading());

    WorkflowSnapshot later = flowOf("B", {});
    later.updatedAt = t0.addSecs(60);
    ASSERT_TRUE(store->save(later).has_value());
    center.post(Notifications::workflowSaved);
    settle();
    EXPECT_EQ(readCount, 2);
    EXPECT_EQ(first.workflows().size(), 2);
    EXPECT_EQ(second.workflows().size(), 2);
    EXPECT_EQ(second.workflows().first()->name(), "B") << "newest first, as stored";
}

TEST_F(ModelLoad, EmptyHistoryAndAModelGoneMidLoad)
{
    ASSERT_TRUE(store->save(flowOf("Lonely", {})).has_value());
    MenuBarPopoverModel model(dependencies());
    int countSignals = 0;
    QObject::connect(&model, &MenuBarPopoverModel::runCountsChanged, [&] { ++countSignals; });
    QObject::connect(&model, &MenuBarPopoverModel::totalRunsChanged, [&] { ++countSignals; });
    waitForLoad(model);
    EXPECT_EQ(model.workflows().size(), 1);
    EXPECT_EQ(model.totalRuns(), 0);
    EXPECT_TRUE(model.runCounts().isEmpty());
    EXPECT_EQ(countSignals, 0) << "equal values announce nothing";

    // A model released while its load runs: the load ends without touching it.
    auto gone = std::make_unique<MenuBarPopoverModel>(dependencies());
    gone->load();
    gone.reset();
    reads.waitForIdle();
    QCoreApplication::sendPostedEvents();
    MenuBarPopoverModel next(dependencies());
    waitForLoad(next);
    EXPECT_EQ(next.workflows().size(), 1);
}

}  // namespace
