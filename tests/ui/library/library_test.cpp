#include "ui/library/clustergridview.h"
#include "ui/library/homeview.h"
#include "ui/library/librarysheets.h"
#include "ui/library/librarystoreworker.h"
#include "ui/library/homeviewmodel.h"
#include "ui/library/libraryimport.h"
#include "ui/library/updatepill.h"

#include "catalog/builtinnodetypes.h"
#include "catalog/nodetyperegistry.h"
#include "engine/runregistry.h"
#include "model/workflow.h"
#include "platform/notificationcenter.h"
#include "store/databasemanager.h"
#include "store/executionstore.h"
#include "store/workflowsharer.h"
#include "store/workflowstore.h"
#include "ui/common/approuter.h"
#include "ui/common/updateavailability.h"

#include "libraryfixture.h"
#include "support/fakeportal.h"
#include "support/manualtimeoutscheduler.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

struct CountingFetcher : UpdateFeedFetching {
    int fetches = 0;
    std::vector<std::function<void(std::optional<QByteArray>)>> pending;
    void fetch(const QUrl&, QObject*, std::function<void(std::optional<QByteArray>)> done) override
    {
        ++fetches;
        pending.push_back(std::move(done));
    }
};

struct PillFixture : ::testing::Test {
    ManualTimeoutScheduler scheduler;
    AmbientUpdateState state;
    std::shared_ptr<CountingFetcher> fetcher = std::make_shared<CountingFetcher>();
    int installs = 0;
    UpdatePill* make(QWidget* parent = nullptr, QString version = "1.0")
    {
        auto checker = std::make_unique<UpdateAvailabilityChecker>(QUrl("https://example.org/f.xml"), "1.0", fetcher,
                                                                   scheduler, nullptr, state);
        return new UpdatePill(state, std::move(checker), version, [this] { ++installs; }, parent);
    }
};

TEST_F(PillFixture, LooksAndActions)
{
    std::unique_ptr<UpdatePill> pill(make(nullptr, ""));
    EXPECT_EQ(pill->text(), QString("v—"));
    EXPECT_EQ(pill->toolTip(), "Check for updates");
    pill->performAction();  // idle: checks
    EXPECT_EQ(fetcher->fetches, 1);
    EXPECT_FALSE(pill->isEnabled()) << "disabled while checking";
    pill->performAction();
    EXPECT_EQ(fetcher->fetches, 1);
    fetcher->pending.back()(std::nullopt);
    EXPECT_TRUE(pill->isEnabled());

    state.setAvailableVersion(QStringLiteral("2.1"));
    EXPECT_EQ(pill->text(), QString("\u2191 2.1"));
    EXPECT_EQ(pill->toolTip(), QString("Update available (v2.1) — install now"));
    EXPECT_EQ(pill->accessibleName(), "Update available, install now");
    pill->performAction();
    EXPECT_EQ(installs, 1);
    EXPECT_EQ(fetcher->fetches, 1) << "installing never checks";
}

TEST_F(PillFixture, ShowingChecksUnlessACheckRuns)
{
    QWidget window;
    UpdatePill* first = make(&window);
    UpdatePill* second = make(&window);
    (void)first;
    (void)second;
    window.show();
    EXPECT_EQ(fetcher->fetches, 1) << "the second pill sees the check running";
}

struct LibraryFixture : LibraryWindowFixture {
    void load()
    {
        model.reload();
        ASSERT_TRUE(waitUntil([&] { return !model.isLoading(); }));
    }
};

TEST_F(LibraryFixture, LoadsInNameOrderAndOpensFromTheList)
{
    for (const char* name : {"Flow 10", "flow 2", "Alpha"})
        stored(name);
    QList<bool> loading;
    QObject::connect(&model, &HomeViewModel::isLoadingChanged, [&](bool on) { loading << on; });
    load();
    EXPECT_EQ(loading, (QList<bool>{true, false}));
    QStringList names;
    for (Workflow* flow : model.lists().sortedWorkflows())
        names << flow->name();
    EXPECT_EQ(names, (QStringList{"Alpha", "flow 2", "Flow 10"}));

    HomeView view(env, types, router, nullptr);
    view.resize(1000, 700);
    view.show();
    QCoreApplication::sendPostedEvents();
    view.refreshNow();
    view.grid()->relayoutNow();
    const auto& sections = view.grid()->sections();
    ASSERT_EQ(sections.size(), 1);
    ASSERT_EQ(sections.first().cards.size(), 3);
    FlowCardView* card = view.grid()->cards().value(sections.first().cards.at(1).first);
    ASSERT_NE(card, nullptr);
    QTest::mouseClick(card, Qt::LeftButton, Qt::NoModifier, QPoint(100, 60));
    ASSERT_TRUE(router.selectedWorkflow());
    EXPECT_EQ(router.selectedWorkflow()->name(), "flow 2");
}

TEST_F(LibraryFixture, AnImportOffersOneAndTakesSeveral)
{
    load();
    HomeView view(env, types, router, nullptr);
    auto post = [this](QList<WorkflowSnapshot> flows) { imports.hand(flows); };
    post({makeFlow("Single").snapshot()});
    ASSERT_NE(view.importSheet(), nullptr);
    EXPECT_EQ(view.importSheet()->nameLabel()->text(), "\"Single\"");
    view.importSheet()->cancelButton()->click();
    EXPECT_EQ(model.workflowCount(), 0) << "declined";
    post({makeFlow("Single").snapshot()});
    ASSERT_NE(view.importSheet(), nullptr);
    view.importSheet()->importButton()->click();
    EXPECT_EQ(model.workflowCount(), 1);
    post({makeFlow("X").snapshot(), makeFlow("Y").snapshot()});
    EXPECT_EQ(view.importSheet(), nullptr) << "several are imported without a question";
    // Stored together on the store worker, then listed.
    model.storeWorker().waitForIdle();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(model.workflowCount(), 3);
    post({});
    EXPECT_EQ(model.workflowCount(), 3) << "no flows, nothing";
    model.storeWorker().waitForIdle();
    load();
    EXPECT_EQ(model.workflowCount(), 3) << "imported flows were stored";
}

// A bundle is saved in one transaction: when one of its flows cannot be
// stored, none is, and the reason is told.
TEST_F(LibraryFixture, ABundleIsStoredWholeOrNotAtAll)
{
    load();
    QStringList failures;
    int finished = -1;
    QObject::connect(&model.import(), &LibraryImport::importFailed, [&](const QString& reason) { failures << reason; });
    QObject::connect(&model.import(), &LibraryImport::importFinished, [&](int stored) { finished = stored; });
    const QUuid shared = QUuid::createUuid();
    const WorkflowNodeData node{shared, QStringLiteral("utility.log"), QPointF(), {}, std::nullopt, false};
    WorkflowSnapshot first = makeFlow("First").snapshot();
    WorkflowSnapshot second = makeFlow("Second").snapshot();
    // The same node id in two flows: the second flow's rows are refused.
    first.nodes.insert(shared, node);
    second.nodes.insert(shared, node);
    model.import().importWorkflowsInBackground({first, second});
    ASSERT_TRUE(waitUntil([&] { return finished >= 0; }));
    EXPECT_EQ(finished, 0);
    EXPECT_EQ(failures.size(), 1);
    EXPECT_EQ(model.workflowCount(), 0);
    load();
    EXPECT_EQ(model.workflowCount(), 0) << "nothing of the bundle was stored";

    finished = -1;
    model.import().importWorkflowsInBackground({first, makeFlow("Third").snapshot()});
    ASSERT_TRUE(waitUntil([&] { return finished >= 0; }));
    EXPECT_EQ(finished, 2);
    load();
    EXPECT_EQ(model.workflowCount(), 2);
}

}  // namespace
