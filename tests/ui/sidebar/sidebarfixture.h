#pragma once

// The library model over a real SQLite file, a real run registry, a manual
// clock and scheduler and a fixed reduce-motion answer: what both sidebar
// columns read.

#include "catalog/builtinnodetypes.h"
#include "catalog/nodetyperegistry.h"
#include "engine/executionrun.h"
#include "engine/runregistry.h"
#include "model/workflow.h"
#include "platform/preferences.h"
#include "platform/reducemotionprovider.h"
#include "store/databasemanager.h"
#include "store/executionstore.h"
#include "store/workflowstore.h"
#include "ui/common/approuter.h"
#include "ui/common/updateavailability.h"
#include "ui/library/homeviewmodel.h"
#include "ui/library/librarystoreworker.h"

#include "support/manualclock.h"
#include "support/manualtimeoutscheduler.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

struct SidebarNoArming final : LibraryArming {
    ArmOutcome arm(Workflow&) override { return ArmOutcome::Armed; }
    void disarm(const QUuid&) override { }
    void disarmAll() override { }
};

struct SidebarFixture : ::testing::Test {
    QTemporaryDir dir;
    DatabaseManager database{dir.filePath("library.db")};
    WorkflowStore store{database};
    ExecutionStore executions{database, dir.filePath("blobs"), dir.filePath("spill")};
    ManualClock wallClock;
    RunRegistry runs{wallClock};
    Preferences preferences{std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat)};
    SidebarNoArming arming;
    ManualTimeoutScheduler scheduler;
    FixedReduceMotionProvider motion;
    AmbientUpdateState updates;
    UiClock uiClock{[this] { return scheduler.now(); }, &scheduler};
    HomeViewModel model{{store, executions, runs, preferences, arming, uiClock, NodeTypeRegistry::shared(), wallClock}};
    AppRouter router;

    SidebarFixture() { ensureBuiltInNodeTypesRegistered(); }

    void settle()
    {
        // A load asked for on the next turn starts first.
        QCoreApplication::sendPostedEvents();
        model.storeWorker().waitForIdle();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void load()
    {
        model.load();
        settle();
    }
    // Layouts nested in layouts pass their changes up one posted event per
    // level; the event loop would go round that many times.
    static void settleLayouts()
    {
        for (int level = 0; level < 8; ++level)
            QCoreApplication::sendPostedEvents();
    }
    // Moves the interface clock and the wall clock together.
    void advance(double seconds)
    {
        wallClock.advance(seconds);
        scheduler.advance(seconds);
        settleLayouts();
    }
    WorkflowSnapshot stored(const QString& name, const QString& trigger = {}, bool enabled = false)
    {
        Workflow flow(QUuid::createUuid(), name);
        if (!trigger.isEmpty())
            flow.addNode(trigger, QPointF(0, 0));
        flow.setEnabled(enabled);
        EXPECT_TRUE(store.save(flow.snapshot()));
        return flow.snapshot();
    }
    ExecutionRun storedRun(const QUuid& workflowID, const QDateTime& start,
                           ExecutionRunStatus status = ExecutionRunStatus::Completed)
    {
        ExecutionRun run = ExecutionRun::started(workflowID, start);
        run.status = status;
        run.endTime = start.addSecs(1);
        EXPECT_TRUE(executions.save(run));
        return run;
    }
};
