#pragma once

// What the library's tests stand on: the stores on a temporary database, a
// run registry, preferences in a file of their own, the short effects on a
// manual scheduler and every flow's time stamps on a manual clock, so flows
// made one after another have dates a test chose, not the machine's.

#include "ui/common/sharedflowlist.h"
#include "ui/library/flowimportdesk.h"
#include "ui/library/homeviewmodel.h"
#include "ui/library/libraryenvironment.h"
#include "ui/library/librarystoreworker.h"

#include "catalog/builtinnodetypes.h"
#include "catalog/nodetyperegistry.h"
#include "engine/runregistry.h"
#include "platform/backgroundqueue.h"
#include "platform/notificationcenter.h"
#include "model/workflow.h"
#include "platform/preferences.h"
#include "platform/reducemotionprovider.h"
#include "store/databasemanager.h"
#include "store/executionstore.h"
#include "store/workflowsharer.h"
#include "store/liveflows.h"
#include "store/workflowstore.h"
#include "ui/common/approuter.h"

#include "support/manualclock.h"
#include "support/manualtimeoutscheduler.h"
#include "support/storedflowsread.h"

#include <QCoreApplication>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

struct LibraryServices {
    LibraryServices() { ensureBuiltInNodeTypesRegistered(); }

    QTemporaryDir dir;
    ManualClock clock;
    DatabaseManager database{dir.filePath("library.db")};
    WorkflowStore store{database, clock};
    ExecutionStore executions{database, dir.filePath("blobs"), dir.filePath("spill")};
    RunRegistry runs{clock};
    Preferences preferences{std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat)};
    ManualTimeoutScheduler scheduler;
    UiClock uiClock{[this] { return scheduler.now(); }, &scheduler};
    const NodeTypeRegistry& types = NodeTypeRegistry::shared();
    // The flow store's one ordered writer and the shared read of the flows,
    // as the root owns them.
    BackgroundQueue writes{QStringLiteral("flow-writes"), 1};
    BackgroundQueue flowReads{QStringLiteral("flow-reads"), 2};
    SharedFlowList flowList{{storedFlowsRead(store), flowReads, NotificationCenter::defaultCenter()}};
    // The root's one way in for flows from outside: the library screens
    // join it, and tests hand it flows as the desktop and the editor do.
    FlowImportDesk imports;
    // The root's one live object per flow.
    LiveFlows liveFlows;

    HomeViewModel::Dependencies dependencies(LibraryArming& arming)
    {
        return {store, writes, flowList, executions, runs, preferences, arming, uiClock,
                types, clock,  NotificationCenter::defaultCenter(), imports, liveFlows};
    }

    // Until the model's loads and writes have ended and their answers are
    // taken: the writer's, and the flows read on the read pool, which come
    // back through the main thread's queue.
    void settleLibrary(HomeViewModel& model)
    {
        for (int round = 0; round < 100; ++round) {
            model.storeWorker().waitForIdle();
            flowReads.waitForIdle();
            QCoreApplication::sendPostedEvents();
            if (!model.isLoading() && !flowList.isReading() && model.storeWorker().pendingCount() == 0)
                return;
        }
        ADD_FAILURE() << "the library's load never ended";
    }

    // A new flow on the manual clock: made (and last changed) now.
    Workflow makeFlow(const QString& name) { return Workflow(QUuid::createUuid(), name, types, clock); }

    // A stored flow, its trigger (if any) at the left; the clock then moves
    // on a minute, so each flow is newer than the one before.
    WorkflowSnapshot stored(const QString& name, const QString& trigger = {}, bool enabled = false)
    {
        Workflow made = makeFlow(name);
        if (!trigger.isEmpty())
            made.addNode(trigger, QPointF(0, 0));
        made.setEnabled(enabled);
        const WorkflowSnapshot snapshot = made.snapshot();
        EXPECT_TRUE(store.save(snapshot));
        clock.advance(60);
        return snapshot;
    }

    void addRun(const QUuid& flowID, const QString& status, double start)
    {
        auto session = database.session();
        ASSERT_TRUE(session);
        auto insert = session->prepare(QStringLiteral(
            "INSERT INTO executions (id, workflow_id, start_time, status) VALUES (?1, ?2, ?3, ?4)"));
        ASSERT_TRUE(insert);
        insert->bindId(1, QUuid::createUuid()).bindId(2, flowID).bindDouble(3, start).bindText(4, status);
        ASSERT_TRUE(insert->run());
    }
};

struct NoArming final : LibraryArming {
    ArmOutcome arm(Workflow&) override { return ArmOutcome::Armed; }
    void disarm(const QUuid&) override { }
    void disarmAll() override { }
    std::optional<QString> listenerProblem(const Workflow& flow) const override
    {
        if (!waiting.contains(flow.id()))
            return std::nullopt;
        return QStringLiteral("Port 9274 is taken by another program: this webhook receives requests once it is free");
    }
    // Armed flows whose triggers wait (a webhook's port held elsewhere).
    QSet<QUuid> waiting;
};

// Records what would have been shown to the user.
struct RecordingHandoff final : FlowFileHandoff {
    QStringList revealed;
    bool reveal(const QString& path) override
    {
        revealed << path;
        return true;
    }
};

// A library window's surroundings: the model over the services, the desktop's
// reduce-motion setting, a hand-off that records and the router.
struct LibraryWindowFixture : ::testing::Test, LibraryServices {
    NoArming arming;
    FixedReduceMotionProvider motion;
    RecordingHandoff handoff;
    HomeViewModel model{dependencies(arming)};
    // The window's read pool: dropped files are decoded there.
    BackgroundQueue reads{QStringLiteral("library-reads"), 2};
    LibraryEnvironment env{model, motion, uiClock, handoff, reads, NotificationCenter::defaultCenter(), imports};
    AppRouter router;

    // The store worker's answers delivered, released flows freed.
    void settle()
    {
        settleLibrary(model);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void load()
    {
        model.load();
        settle();
    }
};
