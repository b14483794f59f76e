#include "ui/library/homeviewmodel.h"

#include "catalog/builtinnodetypes.h"
#include "catalog/nodetypeids.h"
#include "engine/runregistry.h"
#include "model/anycodable.h"
#include "model/flowfolder.h"
#include "model/workflow.h"
#include "platform/notificationcenter.h"
#include "platform/preferences.h"
#include "store/databasemanager.h"
#include "store/executionstore.h"
#include "store/liveflows.h"
#include "store/runblobfiles.h"
#include "store/workflowstore.h"
#include "ui/library/libraryimport.h"
#include "ui/library/librarystoreworker.h"

#include "libraryfixture.h"
#include "support/manualtimeoutscheduler.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <future>
#include <thread>

#include <gtest/gtest.h>

namespace {

// The coordinator as the library sees it: records every call in order, and
// refuses to arm the flows listed in `refuse` (switching them off, as the
// coordinator does).
struct RecordingArming final : LibraryArming {
    QStringList calls;
    QSet<QUuid> refuse;
    ArmOutcome arm(Workflow& flow) override
    {
        calls << QStringLiteral("arm ") + flow.name();
        if (refuse.contains(flow.id())) {
            flow.setEnabled(false);
            return ArmOutcome::NoEnabledTrigger;
        }
        return ArmOutcome::Armed;
    }
    void disarm(const QUuid& id) override { calls << QStringLiteral("disarm ") + names.value(id, id.toString()); }
    void disarmAll() override { calls << QStringLiteral("disarmAll"); }
    std::optional<QString> listenerProblem(const Workflow& flow) const override
    {
        if (!waiting.contains(flow.id()))
            return std::nullopt;
        return QStringLiteral("Port 9274 is taken by another program: this webhook receives requests once it is free");
    }
    QHash<QUuid, QString> names;
    // Armed flows whose triggers wait (a webhook's port held elsewhere).
    QSet<QUuid> waiting;
};

struct ModelFixture : ::testing::Test, LibraryServices {
    RecordingArming arming;
    std::unique_ptr<HomeViewModel> model = make();

    std::unique_ptr<HomeViewModel> make() { return std::make_unique<HomeViewModel>(dependencies(arming)); }
    void settle() { settleLibrary(*model); }
    void load()
    {
        model->load();
        settle();
        ASSERT_FALSE(model->isLoading());
    }
    WorkflowSnapshot stored(const QString& name, const QString& trigger = {}, bool enabled = false)
    {
        const WorkflowSnapshot snapshot = LibraryServices::stored(name, trigger, enabled);
        arming.names.insert(snapshot.id, name);
        return snapshot;
    }
    void sql(const QString& text)
    {
        auto session = database.session();
        ASSERT_TRUE(session);
        ASSERT_TRUE(session->execute(text)) << text.toStdString();
    }
    QStringList names(const QList<Workflow*>& flows) const
    {
        QStringList list;
        for (const Workflow* flow : flows)
            list << flow->name();
        return list;
    }
    Workflow* named(const QString& name) const
    {
        for (Workflow* flow : model->workflows())
            if (flow->name() == name)
                return flow;
        return nullptr;
    }
};

TEST_F(ModelFixture, PreferencesAreReadAndWrittenAsStoredText)
{
    const std::pair<QVariant, LibraryLists::ViewMode> viewModes[] = {
        {QStringLiteral("table"), LibraryLists::ViewMode::Table},
        {QStringLiteral("Table"), LibraryLists::ViewMode::Card},
        {QStringLiteral(""), LibraryLists::ViewMode::Card},
        {QVariant(), LibraryLists::ViewMode::Card},
    };
    for (const auto& [text, mode] : viewModes) {
        if (text.isValid())
            preferences.setValue(LibraryPreferenceKeys::homeViewMode, text);
        else
            preferences.remove(LibraryPreferenceKeys::homeViewMode);
        EXPECT_EQ(make()->lists().viewMode(), mode) << text.toString().toStdString();
    }
    preferences.setValue(LibraryPreferenceKeys::homeGroupingMode, QStringLiteral("folder"));
    EXPECT_EQ(make()->lists().groupingMode(), LibraryLists::GroupingMode::Folder);

    // An equal assignment announces nothing but is still written.
    preferences.remove(LibraryPreferenceKeys::homeViewMode);
    auto fresh = make();
    int announced = 0;
    QObject::connect(&fresh->lists(), &LibraryLists::viewModeChanged, [&] { ++announced; });
    fresh->lists().setViewMode(LibraryLists::ViewMode::Card);
    EXPECT_EQ(announced, 0);
    EXPECT_EQ(preferences.stringValue(LibraryPreferenceKeys::homeViewMode), "card");
    fresh->lists().setViewMode(LibraryLists::ViewMode::Table);
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(preferences.stringValue(LibraryPreferenceKeys::homeViewMode), "table");
    fresh->lists().setGroupingMode(LibraryLists::GroupingMode::Folder);
    EXPECT_EQ(preferences.stringValue(LibraryPreferenceKeys::homeGroupingMode), "folder");

    // The master switch's mirror: an equal assignment writes nothing, a
    // change made elsewhere flips the field and arms nothing.
    QStringList written;
    QObject::connect(&preferences, &Preferences::changed, [&](const QString& key) { written << key; });
    fresh->setAllTriggersDisabled(false);
    EXPECT_FALSE(written.contains(PreferenceKeys::allTriggersDisabled));
    const WorkflowSnapshot enabled = stored("On", NodeTypeID::triggerSchedule, true);
    model->load();
    settle();
    EXPECT_EQ(model->status(*model->workflow(enabled.id)), FlowStatus::Active);
    preferences.setValue(PreferenceKeys::allTriggersDisabled, true);
    EXPECT_TRUE(model->allTriggersDisabled());
    EXPECT_EQ(model->status(*model->workflow(enabled.id)), FlowStatus::Paused);
    EXPECT_TRUE(arming.calls.isEmpty()) << arming.calls.join(", ").toStdString();
}

TEST_F(ModelFixture, RunNotificationsRefreshOnceAfterTheDebounce)
{
    const WorkflowSnapshot flow = stored("Counted");
    load();
    QList<double> refreshes;
    QObject::connect(model.get(), &HomeViewModel::recentActivityChanged, [&] { refreshes << scheduler.now(); });
    const auto post = [](const QString& name) { NotificationCenter::defaultCenter().post(name); };
    const auto runUntil = [&](double until) {
        while (scheduler.now() < until - 1e-9) {
            scheduler.advance(0.1);
            settle();
        }
    };

    // A run that starts and finishes within 0.5 s: one refresh, 0.5 s after
    // the finish, with the new figures.
    addRun(flow.id, QStringLiteral("failed"), 1);
    post(Notifications::workflowRunStarted);
    runUntil(0.2);
    post(Notifications::workflowRunFinished);
    runUntil(1.5);
    ASSERT_EQ(refreshes.size(), 1);
    EXPECT_NEAR(refreshes[0], 0.7, 1e-6);
    EXPECT_EQ(model->runCounts().value(flow.id), 1);
    EXPECT_EQ(model->failureCounts().value(flow.id), 1);
    EXPECT_EQ(model->status(*model->workflow(flow.id)), FlowStatus::NeedsAttention);

    // Notifications every 0.3 s: the first stream refreshes 2.0 s after its
    // first notification, the next stream opens with the one after, and the
    // last notification of all is followed by one refresh 0.5 s later.
    refreshes.clear();
    const double begin = scheduler.now();
    for (int i = 0; i <= 10; ++i) {
        runUntil(begin + 0.3 * i);
        post(Notifications::workflowRunFinished);
    }
    runUntil(begin + 6);
    ASSERT_EQ(refreshes.size(), 2);
    EXPECT_NEAR(refreshes[0] - begin, 2.0, 1e-6);
    EXPECT_NEAR(refreshes[1] - begin, 3.5, 1e-6);
}

TEST_F(ModelFixture, StatusPrecedence)
{
    const WorkflowSnapshot flow = stored("Status", NodeTypeID::triggerSchedule);
    load();
    Workflow& live = *model->workflow(flow.id);
    struct Case {
        bool running;
        bool failed;
        bool enabled;
        bool paused;
        FlowStatus expected;
        bool watching = true;
    };
    const Case cases[] = {
        {true, true, true, false, FlowStatus::Running},
        {false, true, true, false, FlowStatus::NeedsAttention},
        {false, false, true, true, FlowStatus::Paused},
        {false, false, true, false, FlowStatus::Active},
        // Switched on, but a webhook waits for a port another program holds:
        // a state shown beside the status (listenerProblem), not a status.
        {false, false, true, false, FlowStatus::Active, false},
        {false, true, true, false, FlowStatus::NeedsAttention, false},
        {false, false, true, true, FlowStatus::Paused, false},
        {false, false, false, false, FlowStatus::Draft, false},
        {false, false, false, true, FlowStatus::Draft},
        {false, false, false, false, FlowStatus::Draft},
    };
    addRun(flow.id, QStringLiteral("failed"), 1);
    for (const Case& c : cases) {
        const QUuid run = c.running ? runs.beginRun(flow.id) : QUuid();
        if (c.failed)
            model->load();
        else
            sql(QStringLiteral("UPDATE executions SET status = 'success'")), model->load();
        settle();
        live.setEnabled(c.enabled);
        model->setAllTriggersDisabled(c.paused);
        if (c.watching)
            arming.waiting.remove(flow.id);
        else
            arming.waiting.insert(flow.id);
        EXPECT_EQ(model->status(live), c.expected) << flowStatusLabel(c.expected).toStdString();
        if (c.running)
            runs.endRun(run);
        sql(QStringLiteral("UPDATE executions SET status = 'failed'"));
    }
}

TEST_F(ModelFixture, AFailedLoadOrRefreshKeepsWhatTheEarlierStepsRead)
{
    const WorkflowSnapshot first = stored("First");
    addRun(first.id, QStringLiteral("failed"), 1);
    load();
    EXPECT_EQ(model->folders().size(), 0);
    model->createFolder(QStringLiteral("Kept"), FlowFolder::defaultColorHex, {});
    settle();
    EXPECT_TRUE(model->loadError().isEmpty());

    // loadFolders fails: the new flows arrive, the folders stay, the run
    // figures are not read, the reason is told.
    const WorkflowSnapshot second = stored("Second");
    addRun(second.id, QStringLiteral("success"), 2);
    sql(QStringLiteral("ALTER TABLE flow_folders RENAME TO flow_folders_gone"));
    load();
    EXPECT_EQ(model->workflowCount(), 2);
    EXPECT_EQ(model->folders().size(), 1);
    EXPECT_FALSE(model->runCounts().contains(second.id));
    EXPECT_FALSE(model->isLoading());
    sql(QStringLiteral("ALTER TABLE flow_folders_gone RENAME TO flow_folders"));

    // A refresh whose second step fails: the run counts are new, the rest old.
    sql(QStringLiteral("ALTER TABLE executions RENAME COLUMN status TO state"));
    model->scheduleActivityRefresh();
    scheduler.advance(0.5);
    settle();
    EXPECT_EQ(model->runCounts().value(second.id), 1);
    EXPECT_EQ(model->failureCounts().value(first.id), 1);
    EXPECT_FALSE(model->recentRunStatuses().contains(second.id));

    // A load that cannot read the flows at all says why, keeps the flows.
    sql(QStringLiteral("ALTER TABLE workflows RENAME TO workflows_gone"));
    load();
    EXPECT_FALSE(model->loadError().isEmpty());
    EXPECT_EQ(model->workflowCount(), 2);
}

TEST_F(ModelFixture, SortsAreStableBothWays)
{
    stored("b");
    stored("Flow 10");
    stored("B");
    stored("flow 2");
    stored("a");
    load();
    const QStringList loaded = names(model->workflows());
    // Names that differ only in case keep the order they were loaded in.
    const qsizetype lower = loaded.indexOf("b");
    const qsizetype upper = loaded.indexOf("B");
    const QStringList bs = lower < upper ? QStringList{"b", "B"} : QStringList{"B", "b"};
    EXPECT_EQ(names(model->lists().sortedWorkflows()), (QStringList{"a"} + bs + QStringList{"flow 2", "Flow 10"}));
    model->lists().setSortAscending(false);
    EXPECT_EQ(names(model->lists().sortedWorkflows()), (QStringList{"Flow 10", "flow 2"} + bs + QStringList{"a"}));

    // Runs: no entry counts as 0, equal keys keep the loaded order.
    addRun(named("a")->id(), QStringLiteral("success"), 1);
    model->scheduleActivityRefresh();
    scheduler.advance(0.5);
    settle();
    model->lists().setSortField(LibraryLists::SortField::Runs);
    model->lists().setSortAscending(true);
    QStringList withoutRuns = loaded;
    withoutRuns.removeAll("a");
    EXPECT_EQ(names(model->lists().sortedWorkflows()), withoutRuns + QStringList{"a"});
    model->lists().setSortAscending(false);
    EXPECT_EQ(names(model->lists().sortedWorkflows()), QStringList{"a"} + withoutRuns);
}

// Flows and folders the library makes, and edits to the flows it loaded, are
// stamped on its clock: the order by date is the order of the clock.
TEST_F(ModelFixture, FlowsAndFoldersAreStampedOnTheLibrarysClock)
{
    const WorkflowSnapshot older = stored("Older");
    stored("Newer");
    load();
    model->lists().setSortField(LibraryLists::SortField::Updated);
    model->lists().setSortAscending(false);
    EXPECT_EQ(names(model->lists().sortedWorkflows()), (QStringList{"Newer", "Older"}));

    clock.advance(60);
    Workflow* made = model->createWorkflow();
    EXPECT_EQ(made->createdAt(), clock.now());
    clock.advance(60);
    model->workflow(older.id)->addNode(NodeTypeID::actionCopyToClipboard, QPointF(0, 0));
    EXPECT_EQ(model->workflow(older.id)->updatedAt(), clock.now());
    EXPECT_EQ(names(model->lists().sortedWorkflows()), (QStringList{"Older", HomeViewModel::untitledName, "Newer"}));

    clock.advance(60);
    model->createFolder(QStringLiteral("Work"), FlowFolder::defaultColorHex, {});
    settle();
    ASSERT_EQ(model->folders().size(), 1);
    EXPECT_EQ(model->folders().first()->createdAt(), clock.now());
}

TEST_F(ModelFixture, SearchAndFilters)
{
    const WorkflowSnapshot report = stored("Daily Report", NodeTypeID::triggerSchedule, true);
    const WorkflowSnapshot cafe = stored("Café sync", NodeTypeID::triggerWebhook);
    const WorkflowSnapshot hook = stored("Other", NodeTypeID::triggerWebhook);
    load();
    model->workflow(hook.id)->setAllowAgentRuns(true);

    struct Search {
        QString text;
        QStringList found;
    };
    const Search searches[] = {
        {"  report\t", {"Daily Report"}},
        {"REPORT", {"Daily Report"}},
        {"cafe", {}},         // accents count
        {"CAFÉ", {"Café sync"}},
        {"webhook", {"Café sync", "Other"}},  // the trigger's label
        {" \t ", {"Café sync", "Daily Report", "Other"}},
    };
    for (const Search& s : searches) {
        model->lists().setSearchText(s.text);
        EXPECT_EQ(names(model->lists().searchedWorkflows()), s.found) << s.text.toStdString();
    }
    EXPECT_FALSE(model->lists().hasActiveFilters()) << "a blank search is no search";

    using Filter = LibraryLists::LibraryFilter;
    const std::pair<Filter, QStringList> filters[] = {
        {Filter::All, {"Café sync", "Daily Report", "Other"}},
        {Filter::Active, {"Daily Report"}},
        {Filter::Drafts, {"Café sync", "Other"}},
        {Filter::NeedsAttention, {}},
        {Filter::ExposedToAgents, {"Other"}},
    };
    for (const auto& [filter, expected] : filters) {
        model->lists().setLibraryFilter(filter);
        EXPECT_EQ(names(model->lists().filteredWorkflows()), expected) << LibraryLists::rawValue(filter).toStdString();
    }
    model->lists().setLibraryFilter(Filter::All);
    model->lists().setTriggerFilter(QStringLiteral("inbound"));
    EXPECT_EQ(names(model->lists().filteredWorkflows()), (QStringList{"Café sync", "Other"}));
    model->lists().setTriggerFilter(std::nullopt);
    model->lists().toggleCategory(NodeCategory::Trigger);
    EXPECT_EQ(model->lists().filteredWorkflows().size(), 3);
    model->lists().toggleCategory(NodeCategory::Ai);
    model->lists().toggleCategory(NodeCategory::Trigger);
    EXPECT_TRUE(model->lists().filteredWorkflows().isEmpty());
    model->lists().toggleCategory(NodeCategory::Ai);
    EXPECT_TRUE(model->lists().categoryFilters().isEmpty());

    // A search sets the filters aside in the flat list and the table, not in
    // the card clusters.
    model->lists().setLibraryFilter(Filter::Active);
    model->lists().setSearchText(QStringLiteral("c"));
    EXPECT_EQ(names(model->lists().filteredWorkflows()), (QStringList{"Café sync"}));
    EXPECT_EQ(names(model->lists().tableSections().all), (QStringList{"Café sync"}));
    EXPECT_TRUE(model->lists().clusters().isEmpty());
    const auto counts = model->lists().filterCounts();
    EXPECT_EQ(counts, (LibraryLists::FilterCounts{3, 1, 2, 0, 1}));
    EXPECT_EQ(model->lists().triggerGroupCounts(), (QHash<QString, int>{{"schedules", 1}, {"inbound", 2}}));
}

TEST_F(ModelFixture, ClustersAndTableSectionsInBothGroupings)
{
    const WorkflowSnapshot schedule = stored("Schedule", NodeTypeID::triggerSchedule);
    const WorkflowSnapshot hook = stored("Hook", NodeTypeID::triggerWebhook);
    const WorkflowSnapshot star = stored("Star", NodeTypeID::triggerSchedule);
    const WorkflowSnapshot runner = stored("Runner");
    load();
    model->toggleFavorite(star.id);
    model->toggleFavorite(runner.id);
    const QUuid run = runs.beginRun(runner.id);
    model->createFolder(QStringLiteral("Work"), QStringLiteral("#FF6B6B"), {hook.id});
    model->createFolder(QStringLiteral("Empty"), FlowFolder::defaultColorHex, {});
    // A folder id that names no folder: the flow counts as ungrouped.
    model->workflow(schedule.id)->setFolderID(QUuid::createUuid());
    settle();

    const auto describe = [this](const QList<FlowCluster>& clusters) {
        QStringList lines;
        for (const FlowCluster& c : clusters)
            lines << c.id().section('-', 0, 0) + ":" + c.title + "=" + names(c.workflows).join(",");
        return lines;
    };
    EXPECT_EQ(describe(model->lists().clusters()),
              (QStringList{"running:Running now=Runner", "favorites:Favorites=Star", "trigger:Schedules=Schedule",
                           "trigger:Inbound=Hook"}));
    model->lists().setGroupingMode(LibraryLists::GroupingMode::Folder);
    EXPECT_EQ(describe(model->lists().clusters()), (QStringList{"running:Running now=Runner", "folder:Work=Hook",
                                                        "folder:Empty=", "ungrouped:Ungrouped=Schedule,Star"}));
    model->lists().setSearchText(QStringLiteral("u"));
    EXPECT_EQ(describe(model->lists().clusters()), (QStringList{"running:Running now=Runner", "ungrouped:Ungrouped=Schedule"}))
        << "a search drops the folders without a match, the empty one too";
    model->lists().setSearchText({});

    const LibraryLists::TableSections sections = model->lists().tableSections();
    EXPECT_EQ(names(sections.running), QStringList{"Runner"});
    EXPECT_EQ(names(sections.favorites), QStringList{"Star"});
    EXPECT_EQ(names(sections.byFolder.value(model->folders().first()->id())), QStringList{"Hook"});
    EXPECT_EQ(names(sections.ungrouped), (QStringList{"Schedule", "Star"}));
    EXPECT_EQ(names(sections.byTrigger.value("schedules")), QStringList{"Schedule"});
    EXPECT_FALSE(sections.byTrigger.contains("other")) << "the running flow is only under Running now";

    runs.endRun(run);
    EXPECT_EQ(names(model->lists().tableSections().running), QStringList{"Runner"}) << "for a few seconds yet";
    scheduler.advance(HomeViewModel::kRunningSectionLinger);
    EXPECT_EQ(names(model->lists().tableSections().favorites), (QStringList{"Runner", "Star"}));
    EXPECT_EQ(FlowCluster{FlowCluster::Kind::folder(QUuid("{00000000-0000-0000-0000-0000000000ab}"))}.id(),
              "folder-00000000-0000-0000-0000-0000000000AB");
}

// A flow fed a stream of short runs stays under "Running now" from its first
// run until a while after its last, so the cards move once per burst; its
// status still says whether it runs at this moment. Each flow leaves on its
// own: one that stopped leaves while another keeps running.
TEST_F(ModelFixture, RunningNowHoldsAFlowThroughABurstOfRuns)
{
    const WorkflowSnapshot hook = stored("Hook", NodeTypeID::triggerWebhook, true);
    const WorkflowSnapshot clock = stored("Clock", NodeTypeID::triggerSchedule, true);
    const WorkflowSnapshot idle = stored("Idle", NodeTypeID::triggerSchedule, true);
    load();
    model->lists().setGroupingMode(LibraryLists::GroupingMode::Folder);
    // The section's flows by name.
    const auto runningNow = [this] {
        const QList<FlowCluster> clusters = model->lists().clusters();
        QStringList shown;
        if (!clusters.isEmpty() && clusters.first().kind == FlowCluster::Kind::runningNow())
            shown = names(clusters.first().workflows);
        shown.sort();
        return shown;
    };
    int sectionChanges = 0;
    QObject::connect(model.get(), &HomeViewModel::runningSectionChanged, [&] { ++sectionChanges; });

    // Twelve runs a second for two seconds, each 30 ms long.
    const QUuid clockRun = runs.beginRun(clock.id);
    for (int i = 0; i < 24; ++i) {
        const QUuid run = runs.beginRun(hook.id);
        scheduler.advance(0.03);
        EXPECT_EQ(model->status(*model->workflow(hook.id)), FlowStatus::Running);
        runs.endRun(run);
        EXPECT_EQ(model->status(*model->workflow(hook.id)), FlowStatus::Active);
        EXPECT_EQ(runningNow(), (QStringList{"Clock", "Hook"})) << "run " << i;
        scheduler.advance(1.0 / 12 - 0.03);
    }
    EXPECT_EQ(sectionChanges, 2) << "each flow joined once";
    EXPECT_EQ(model->lists().tableSections().running.size(), 2);

    // The last run ended a little over 50 ms ago.
    scheduler.advance(HomeViewModel::kRunningSectionLinger - 0.2);
    EXPECT_EQ(runningNow(), (QStringList{"Clock", "Hook"}));
    scheduler.advance(0.2);
    EXPECT_EQ(runningNow(), QStringList{"Clock"}) << "the flow still running stays";
    EXPECT_EQ(sectionChanges, 3);

    // A run within the linger keeps the flow where it is.
    runs.endRun(clockRun);
    scheduler.advance(HomeViewModel::kRunningSectionLinger - 0.5);
    runs.endRun(runs.beginRun(clock.id));
    scheduler.advance(1.0);
    EXPECT_EQ(runningNow(), QStringList{"Clock"});
    EXPECT_EQ(sectionChanges, 3);
    scheduler.advance(HomeViewModel::kRunningSectionLinger);
    EXPECT_EQ(runningNow(), QStringList());
    EXPECT_EQ(sectionChanges, 4);
    EXPECT_EQ(names(model->lists().tableSections().running), QStringList());
    const QList<FlowCluster> clusters = model->lists().clusters();
    ASSERT_EQ(clusters.size(), 1);
    EXPECT_EQ(clusters.first().kind, FlowCluster::Kind::ungrouped());
    EXPECT_EQ(clusters.first().workflows.size(), 3) << "with " << idle.name.toStdString();
}

// A flow that runs again within a short while stays under "Running now"
// between its runs, so the cards do not move at each run: a schedule's
// interval tells it from the first run, the rest between two runs from the
// second. A long rest, or a schedule of a switched-off flow, does not count.
TEST_F(ModelFixture, RunningNowKeepsAFlowThatRunsAgainWithinAShortWhile)
{
    struct Case {
        const char* name;
        const char* interval;  // the flow's schedule; none: a webhook
        bool enabled;
        double period;         // from one run's start to the next's
        int sectionChanges;    // over the runs
        double linger;         // after the last run's end
    };
    const Case cases[] = {
        {"5-second schedule", "5s", true, 5, 1, 7.5},
        {"webhook every 4 s", nullptr, true, 4, 3, 1.5 * 3.8},
        {"switched-off 5-second schedule", "5s", false, 5, 3, 1.5 * 4.8},
        {"webhook every 40 s", nullptr, true, 40, 7, HomeViewModel::kRunningSectionLinger},
        {"1-minute schedule", "1m", true, 40, 7, HomeViewModel::kRunningSectionLinger},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Workflow made = makeFlow(QString::fromLatin1(c.name));
        made.addNode(c.interval ? NodeTypeID::triggerSchedule : NodeTypeID::triggerWebhook, QPointF(0, 0));
        if (c.interval)
            made.nodes().first()->setConfigValue(QStringLiteral("interval"),
                                                 AnyCodable(QString::fromLatin1(c.interval)));
        made.setEnabled(c.enabled);
        ASSERT_TRUE(store.save(made.snapshot()));
        const QUuid id = made.id();
        load();
        const auto inSection = [&] { return model->runningIDs().contains(id); };
        int changes = 0;
        const QMetaObject::Connection counting =
            QObject::connect(model.get(), &HomeViewModel::runningSectionChanged, [&] { ++changes; });
        // Four runs of 0.2 s.
        for (int i = 0; i < 4; ++i) {
            const QUuid run = runs.beginRun(id);
            scheduler.advance(0.2);
            runs.endRun(run);
            EXPECT_TRUE(inSection()) << "run " << i;
            if (i == 3)
                break;
            scheduler.advance(c.period / 2);
            EXPECT_EQ(inSection(), c.period / 2 < c.linger) << "between runs, after run " << i;
            scheduler.advance(c.period / 2 - 0.2);
        }
        EXPECT_EQ(changes, c.sectionChanges);
        scheduler.advance(c.linger - 0.05);
        EXPECT_TRUE(inSection());
        scheduler.advance(0.1);
        EXPECT_FALSE(inSection());
        QObject::disconnect(counting);
    }
}

// While the pointer is over a list of the library's flows, flows joining and
// leaving "Running now" wait, and land once no list has the pointer: the
// runs' status still shows at once. A flow that came and went meanwhile
// moves nothing; a list destroyed counts as left.
TEST_F(ModelFixture, AHoveredListHoldsRunningNowUntilThePointerLeaves)
{
    const WorkflowSnapshot hook = stored("Hook", NodeTypeID::triggerWebhook, true);
    const WorkflowSnapshot other = stored("Other", NodeTypeID::triggerWebhook, true);
    load();
    int changes = 0;
    QObject::connect(model.get(), &HomeViewModel::runningSectionChanged, [&] { ++changes; });
    QObject cards;
    auto sidebar = std::make_unique<QObject>();

    model->setListHovered(&cards, true);
    model->setListHovered(sidebar.get(), true);
    const QUuid run = runs.beginRun(hook.id);
    EXPECT_EQ(model->status(*model->workflow(hook.id)), FlowStatus::Running);
    EXPECT_TRUE(model->runningIDs().isEmpty());
    EXPECT_TRUE(model->lists().tableSections().running.isEmpty());
    model->setListHovered(&cards, false);
    EXPECT_TRUE(model->runningIDs().isEmpty()) << "the sidebar still holds it";
    EXPECT_EQ(changes, 0);
    sidebar.reset();
    EXPECT_EQ(model->runningIDs(), QSet<QUuid>{hook.id});
    EXPECT_EQ(changes, 1);

    model->setListHovered(&cards, true);
    runs.endRun(run);
    scheduler.advance(HomeViewModel::kRunningSectionLinger + 1);
    EXPECT_EQ(model->runningIDs(), QSet<QUuid>{hook.id}) << "its leaving waits too";
    runs.endRun(runs.beginRun(other.id));
    scheduler.advance(HomeViewModel::kRunningSectionLinger + 1);
    EXPECT_EQ(changes, 1);
    model->setListHovered(&cards, false);
    EXPECT_TRUE(model->runningIDs().isEmpty()) << "Other came and went unseen";
    EXPECT_EQ(changes, 2);
}

// "Needs attention" is the flows with failed runs in the status, the
// sidebar's filter, its count and the status sort alike. A webhook that
// cannot listen (its port is another program's) stays Active, counts as
// active, is not watching, and says why beside its status; freeing the port
// moves it nowhere.
TEST_F(ModelFixture, NeedsAttentionMeansFailedRunsEverywhere)
{
    const WorkflowSnapshot hook = stored("Hook", NodeTypeID::triggerWebhook, true);
    const WorkflowSnapshot broken = stored("Broken", NodeTypeID::triggerSchedule, true);
    const WorkflowSnapshot fine = stored("Fine", NodeTypeID::triggerSchedule, true);
    addRun(broken.id, QStringLiteral("failed"), 1);
    arming.waiting.insert(hook.id);
    load();
    Workflow& waiting = *model->workflow(hook.id);
    LibraryLists& lists = model->lists();
    lists.setSortField(LibraryLists::SortField::Status);

    const auto check = [&](bool portTaken) {
        EXPECT_EQ(model->status(waiting), FlowStatus::Active);
        EXPECT_EQ(model->isWatching(waiting), !portTaken);
        EXPECT_EQ(model->listenerProblem(waiting).has_value(), portTaken);
        EXPECT_EQ(model->status(*model->workflow(broken.id)), FlowStatus::NeedsAttention);
        EXPECT_EQ(lists.filterCounts(), (LibraryLists::FilterCounts{3, 3, 0, 1, 0}));
        lists.setLibraryFilter(LibraryLists::LibraryFilter::NeedsAttention);
        EXPECT_EQ(names(lists.filteredWorkflows()), QStringList{"Broken"});
        lists.setLibraryFilter(LibraryLists::LibraryFilter::Active);
        EXPECT_EQ(names(lists.filteredWorkflows()), (QStringList{"Broken", "Fine", "Hook"}))
            << "the needing first, then the active, by name";
        lists.setLibraryFilter(LibraryLists::LibraryFilter::All);
    };
    check(true);
    EXPECT_EQ(*model->listenerProblem(waiting),
              "Port 9274 is taken by another program: this webhook receives requests once it is free");
    arming.waiting.clear();
    emit model->watchingChanged();
    check(false);
    // Switched off or paused, a flow listens for nothing: no problem to tell.
    arming.waiting.insert(hook.id);
    model->setAllTriggersDisabled(true);
    EXPECT_FALSE(model->listenerProblem(waiting));
    model->setAllTriggersDisabled(false);
    waiting.setEnabled(false);
    EXPECT_FALSE(model->listenerProblem(waiting));
}

TEST_F(ModelFixture, EnablingArmsOrRecordsTheRefusal)
{
    const WorkflowSnapshot ok = stored("Ok", NodeTypeID::triggerSchedule);
    const WorkflowSnapshot refused = stored("Refused", NodeTypeID::triggerSchedule);
    load();
    arming.refuse.insert(refused.id);
    model->toggleEnabled(ok.id);
    model->toggleEnabled(refused.id);
    settle();
    EXPECT_EQ(arming.calls, (QStringList{"arm Ok", "arm Refused"}));
    EXPECT_EQ(model->armRefusalMessage(), HomeViewModel::armRefusalText);
    EXPECT_FALSE(model->workflow(refused.id)->isEnabled());
    EXPECT_FALSE(store.workflow(refused.id).value()->isEnabled()) << "stored as disabled";
    EXPECT_TRUE(store.workflow(ok.id).value()->isEnabled());

    // Paused: the flag alone changes; the master switch arms in list order
    // and writes the preference once each way.
    arming.calls.clear();
    QStringList written;
    QObject::connect(&preferences, &Preferences::changed, [&](const QString& key) { written << key; });
    model->toggleAllTriggers();
    model->toggleEnabled(refused.id);
    arming.refuse.clear();
    EXPECT_EQ(model->status(*model->workflow(refused.id)), FlowStatus::Paused);
    model->toggleAllTriggers();
    QStringList expected{"disarmAll"};
    for (Workflow* flow : model->workflows())
        expected << "arm " + flow->name();
    EXPECT_EQ(arming.calls, expected);
    EXPECT_EQ(written, (QStringList{PreferenceKeys::allTriggersDisabled, PreferenceKeys::allTriggersDisabled}));
}

TEST_F(ModelFixture, DeletingDisarmsAllFirstAndTakesRowsRunsAndFilesTogether)
{
    const WorkflowSnapshot one = stored("One", NodeTypeID::triggerSchedule, true);
    const WorkflowSnapshot two = stored("Two");
    const WorkflowSnapshot keep = stored("Keep", NodeTypeID::triggerSchedule, true);
    for (const WorkflowSnapshot& flow : {one, two, keep})
        addRun(flow.id, QStringLiteral("success"), 1);
    load();
    // Every run has a blob folder.
    const auto runFolder = [&](const QUuid& flowID) {
        return runBlobFolder(executions.blobRoot(), executions.runIDs(flowID).value().value(0));
    };
    for (const WorkflowSnapshot& flow : {one, two, keep}) {
        ASSERT_TRUE(QDir().mkpath(runFolder(flow.id)));
        QFile value(runFolder(flow.id) + "/value.json");
        ASSERT_TRUE(value.open(QIODevice::WriteOnly));
    }
    const QString keptFolder = runFolder(keep.id);
    sql(QStringLiteral("CREATE TRIGGER refuse BEFORE DELETE ON workflows WHEN old.name = 'Keep' "
                       "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END"));

    EXPECT_TRUE(model->deleteWorkflows({}));
    const auto outcome = model->deleteWorkflows({one.id, two.id, keep.id});
    ASSERT_FALSE(outcome);
    EXPECT_TRUE(outcome.error().contains("refused by the test"));
    EXPECT_EQ(model->errorMessage(), "The flow could not be deleted: " + outcome.error());
    const qsizetype firstDelete = std::min(arming.calls.indexOf("disarm One"), arming.calls.indexOf("disarm Two"));
    EXPECT_EQ(arming.calls.mid(0, 3).size(), 3);
    for (const QString& call : arming.calls.mid(0, 3))
        EXPECT_TRUE(call.startsWith("disarm")) << "all flows are disarmed before any is deleted";
    EXPECT_GE(firstDelete, 0);
    EXPECT_EQ(arming.calls.value(3), "arm Keep") << "the refused flow is armed again";

    EXPECT_EQ(names(model->workflows()), QStringList{"Keep"});
    EXPECT_TRUE(model->workflow(keep.id)->isEnabled());
    EXPECT_TRUE(store.workflow(keep.id).value()->isEnabled());
    EXPECT_EQ(executions.runIDs(keep.id).value().size(), 1);
    EXPECT_TRUE(QFile::exists(keptFolder + "/value.json")) << "a refused flow keeps its runs' files";
    for (const WorkflowSnapshot& flow : {one, two}) {
        EXPECT_EQ(store.workflow(flow.id).value(), nullptr);
        EXPECT_TRUE(executions.runIDs(flow.id).value().isEmpty());
        EXPECT_FALSE(model->runCounts().contains(flow.id));
    }
    EXPECT_EQ(QDir(executions.blobRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
}

TEST_F(ModelFixture, StoreRefusalsAreLoggedAndReconciledByALoad)
{
    const WorkflowSnapshot flow = stored("Flow");
    load();
    sql(QStringLiteral("CREATE TRIGGER refuse_update BEFORE UPDATE ON workflows "
                       "BEGIN SELECT RAISE(ABORT, 'no updates'); END"));
    sql(QStringLiteral("CREATE TRIGGER refuse_folder BEFORE INSERT ON flow_folders "
                       "BEGIN SELECT RAISE(ABORT, 'no folders'); END"));
    Workflow* live = model->workflow(flow.id);
    model->toggleFavorite(flow.id);
    EXPECT_TRUE(live->isFavorite()) << "shown at once";
    settle();
    EXPECT_FALSE(live->isFavorite()) << "the refusal brought the stored value back";
    EXPECT_EQ(model->workflow(flow.id), live) << "the same object, refreshed";

    model->createFolder(QStringLiteral("Nowhere"), FlowFolder::defaultColorHex, {flow.id});
    EXPECT_EQ(model->folders().size(), 1);
    EXPECT_TRUE(live->folderID());
    settle();
    EXPECT_TRUE(model->folders().isEmpty());
    EXPECT_FALSE(live->folderID());
    EXPECT_FALSE(store.workflow(flow.id).value()->folderID());
}

// The library's whole-flow saves (here an import of a flow already stored)
// go through the one writer the settings' exposure switch writes through:
// a flip made before the import is stored before it, so the imported copy,
// made last, is what stays. With a writer of its own the library's save
// could land first (which one does is up to the threads, so the library's
// jobs are also checked to run on the writer's thread).
TEST_F(ModelFixture, TheLibrarysSavesQueueOnTheFlowWriterInTheOrderMade)
{
    const WorkflowSnapshot flow = stored("Shared");
    load();
    std::thread::id writerThread;
    std::thread::id libraryThread;
    writes.start([&writerThread] { writerThread = std::this_thread::get_id(); });
    model->storeWorker().run([&libraryThread] { libraryThread = std::this_thread::get_id(); });
    settle();
    EXPECT_EQ(libraryThread, writerThread);

    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    writes.start([opened] { opened.wait(); });  // the writer busy with an earlier write
    writes.start([this, id = flow.id] { ASSERT_TRUE(store.setAllowAgentRuns(true, id)); });
    model->import().importWorkflowsInBackground({flow});
    gate.set_value();
    settle();
    writes.waitForIdle();
    EXPECT_FALSE(store.workflow(flow.id).value()->allowAgentRuns()) << "the import, made last, landed last";
}

// The flows come from the shared read on the read pool while the library's
// writes queue on the writer: a read that began before a toggle or a
// deletion landed answers with the older rows, which neither put the toggle
// back nor bring the deleted flow back.
TEST_F(ModelFixture, AnOlderReadDoesNotUndoTheLibrarysOwnWrites)
{
    const WorkflowSnapshot kept = stored("Kept");
    const WorkflowSnapshot deleted = stored("Deleted");
    load();
    model->load();
    flowReads.waitForIdle();  // read, its answer not taken yet
    model->toggleFavorite(kept.id);
    ASSERT_TRUE(model->deleteWorkflows({deleted.id}));
    settle();
    EXPECT_TRUE(model->workflow(kept.id)->isFavorite()) << "the toggle stays";
    EXPECT_EQ(model->workflow(deleted.id), nullptr) << "the deleted flow stays gone";
    EXPECT_EQ(model->workflowCount(), 1);

    // A read begun after the writes lists what they stored.
    WorkflowSnapshot renamed = store.workflow(kept.id).value()->snapshot();
    renamed.name = QStringLiteral("Renamed");
    ASSERT_TRUE(store.save(renamed));
    load();
    EXPECT_EQ(model->workflow(kept.id)->name(), "Renamed");
    EXPECT_TRUE(model->workflow(kept.id)->isFavorite());
    EXPECT_EQ(model->workflowCount(), 1);
}

TEST_F(ModelFixture, FoldersAreStoredInOrderAndFlowsMoveIntoThem)
{
    const WorkflowSnapshot a = stored("A");
    const WorkflowSnapshot b = stored("B");
    load();
    model->createFolder(QStringLiteral("First"), QStringLiteral("#FF6B6B"), {});
    model->createFolder(QStringLiteral("Second"), QStringLiteral("#48DBAA"), {a.id, b.id});
    settle();
    const QList<FlowFolder*> folders = model->folders();
    ASSERT_EQ(folders.size(), 2);
    EXPECT_EQ(folders[1]->sortOrder(), 1);
    for (const WorkflowSnapshot& flow : {a, b})
        EXPECT_EQ(store.workflow(flow.id).value()->folderID(), folders[1]->id());

    model->setOpenFolderID(folders[1]->id());
    model->renameFolder(folders[1]->id(), QStringLiteral("Renamed"));
    model->setFolderColor(folders[1]->id(), QStringLiteral("#00D2D3"));
    model->moveWorkflow(a.id, std::nullopt);
    settle();
    auto loaded = store.loadFolders().value();
    EXPECT_EQ(loaded[1]->name(), "Renamed");
    EXPECT_EQ(loaded[1]->colorHex(), "#00D2D3");
    EXPECT_FALSE(store.workflow(a.id).value()->folderID());

    model->deleteFolder(folders[1]->id());
    EXPECT_FALSE(model->openFolderID());
    EXPECT_FALSE(model->workflow(b.id)->folderID());
    settle();
    EXPECT_EQ(store.loadFolders().value().size(), 1);
    EXPECT_FALSE(store.workflow(b.id).value()->folderID());
}

TEST_F(ModelFixture, ALoadKeepsFlowObjectsByIdAndFlowsAddedMeanwhile)
{
    const WorkflowSnapshot listed = stored("Listed");
    const WorkflowSnapshot open = stored("Open");
    const WorkflowSnapshot gone = stored("Gone");
    load();
    Workflow* listedObject = model->workflow(listed.id);
    Workflow* openObject = model->workflow(open.id);
    QPointer<Workflow> goneObject = model->workflow(gone.id);
    model->editorFlowID = [&] { return std::optional<QUuid>(open.id); };

    // Changed in the store meanwhile; one deleted elsewhere.
    ASSERT_TRUE(store.setFavorite(true, listed.id));
    ASSERT_TRUE(store.setFavorite(true, open.id));
    ASSERT_TRUE(store.deleteWorkflow(gone.id));

    // A New Flow while a load runs: the load began before it was stored.
    model->load();
    Workflow* made = model->createWorkflow();
    EXPECT_EQ(made->name(), HomeViewModel::untitledName);
    Workflow* second = model->createWorkflow();
    EXPECT_EQ(model->workflows().first(), second);
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    EXPECT_EQ(model->workflow(made->id()), made) << "the editor keeps a live flow";
    EXPECT_EQ(model->workflow(listed.id), listedObject);
    EXPECT_TRUE(listedObject->isFavorite()) << "refreshed in place";
    EXPECT_EQ(model->workflow(open.id), openObject);
    EXPECT_FALSE(openObject->isFavorite()) << "the flow an editor has open is left alone";
    EXPECT_TRUE(goneObject.isNull());
    EXPECT_EQ(model->workflowCount(), 4);

    // A folder made while a load runs stays too.
    model->load();
    model->createFolder(QStringLiteral("Racing"), FlowFolder::defaultColorHex, {listed.id});
    settle();
    ASSERT_EQ(model->folders().size(), 1);
    EXPECT_EQ(model->workflow(listed.id)->folderID(), model->folders().first()->id());

    // One id, one object.
    EXPECT_FALSE(model->addWorkflow(model->makeWorkflow(listed)));
    EXPECT_EQ(model->workflowCount(), 4);
    EXPECT_TRUE(model->addWorkflow(model->makeWorkflow(makeFlow(QStringLiteral("Added")).snapshot())));
    settle();
    load();
    EXPECT_EQ(model->workflowCount(), 5);
}


// The library lists the process's live object of a flow, one a sub-flow
// preview loaded before it did, never a copy of its own; and a load never
// puts a stored value over an edit of the live flow not stored yet (a preview
// card's edit whose save had not landed when the read ran), also when a clock
// set back stamped the edit before the stored flow's time. What another
// writer stored after the live flow's own save is brought in as always.
TEST_F(ModelFixture, ALoadListsTheLiveFlowAndKeepsEditsNotStoredYet)
{
    const WorkflowSnapshot called = stored("Called", NodeTypeID::actionDelay);
    const QUuid nodeID = called.nodes.firstKey();
    std::shared_ptr<Workflow> preview = liveFlows.adopt(Workflow::fromSnapshot(called, types, clock));
    load();
    EXPECT_EQ(model->workflow(called.id), preview.get());

    for (const double step : {5.0, -86400.0}) {
        SCOPED_TRACE(step);
        clock.advance(step);
        const int seconds = 4321 + int(step);
        preview->node(nodeID)->setConfigValue(QStringLiteral("seconds"), seconds);
        preview->touch();
        load();
        EXPECT_EQ(model->workflow(called.id), preview.get());
        EXPECT_EQ(preview->node(nodeID)->config().value(QStringLiteral("seconds")), AnyCodable(seconds));
    }

    // The preview's save lands, then another writer stores the flow anew.
    const WorkflowSnapshot saved = preview->snapshot();
    auto revision = store.saveRevision(saved);
    ASSERT_TRUE(revision);
    preview->noteSaved(preview->editCount(), *revision);
    WorkflowSnapshot elsewhere = saved;
    elsewhere.basis = {*revision, QStringLiteral("another process")};
    elsewhere.name = QStringLiteral("Renamed elsewhere");
    ASSERT_TRUE(store.save(elsewhere));
    load();
    EXPECT_EQ(preview->name(), QStringLiteral("Renamed elsewhere"));
    EXPECT_EQ(preview->node(nodeID)->config().value(QStringLiteral("seconds")), AnyCodable(4321 - 86400));
    preview->setName(QStringLiteral("Renamed here"));
    preview->touch();
    EXPECT_TRUE(store.save(preview->snapshot())) << "the live flow read the other writer's save";
}

// A reload that refreshes flows and folders changed in the store announces
// each change while the lists are whole: listeners (the sidebar's counts, the
// grid's sections, a folder header) read them from their handlers.
TEST_F(ModelFixture, AReloadAnnouncesRefreshesOnlyWithTheListsWhole)
{
    QList<WorkflowSnapshot> flows;
    for (int i = 0; i < 6; ++i)
        flows << stored(QStringLiteral("Flow %1").arg(i), NodeTypeID::triggerSchedule, i % 2 == 0);
    load();
    model->createFolder(QStringLiteral("Racing"), FlowFolder::defaultColorHex, {flows[1].id});
    settle();
    load();
    ASSERT_EQ(model->folders().size(), 1);
    const QUuid folderID = model->folders().first()->id();

    int reads = 0;
    QStringList seen;
    const auto readEverything = [&] {
        ++reads;
        const LibraryLists::FilterCounts counts = model->lists().filterCounts();
        const QList<Workflow*> listed = model->workflows();
        int sum = 0;
        for (int count : model->lists().triggerGroupCounts())
            sum += count;
        int clustered = 0;
        for (const FlowCluster& cluster : model->lists().clusters())
            clustered += int(cluster.workflows.size());
        const QList<FlowFolder*> folders = model->folders();
        for (const FlowFolder* folder : folders)
            ASSERT_NE(folder, nullptr);
        for (const Workflow* flow : listed)
            ASSERT_NE(flow, nullptr);
        seen << QStringLiteral("%1/%2/%3/%4").arg(counts.all).arg(listed.size()).arg(sum).arg(clustered);
    };
    QObject::connect(model.get(), &HomeViewModel::flowsEdited, readEverything);
    QObject::connect(model.get(), &HomeViewModel::workflowsChanged, readEverything);
    QObject::connect(model->folder(folderID), &FlowFolder::nameChanged, readEverything);
    QObject::connect(model->folder(folderID), &FlowFolder::colorHexChanged, readEverything);

    // Changed elsewhere: renamed, switched, stamped anew, and the folder too.
    ASSERT_TRUE(store.setFavorite(true, flows[0].id));
    ASSERT_TRUE(store.setEnabled(true, flows[3].id));
    WorkflowSnapshot renamed = flows[4];
    renamed.name = QStringLiteral("Renamed");
    renamed.updatedAt = renamed.updatedAt.addSecs(600);
    ASSERT_TRUE(store.save(renamed));
    ASSERT_TRUE(store.renameFolder(folderID, QStringLiteral("Rally")));
    ASSERT_TRUE(store.setFolderColor(folderID, QStringLiteral("#FF5F57")));
    load();

    EXPECT_GT(reads, 3);
    for (const QString& line : seen)
        EXPECT_EQ(line, "6/6/6/6");
    EXPECT_EQ(model->workflow(flows[4].id)->name(), "Renamed");
    EXPECT_EQ(model->folder(folderID)->name(), "Rally");
}

}  // namespace
