#pragma once

// The library model the library and sidebar benchmarks stand on: the stores
// on a temporary database, a run registry on the wall clock, preferences in a
// file of their own, the Qt scheduler, an interface clock from a monotonic
// timer, and no arming. The model is made empty; a benchmark stores its flows
// and then loads it.

#include "catalog/builtinnodetypes.h"
#include "catalog/nodetyperegistry.h"
#include "engine/runregistry.h"
#include "platform/notificationcenter.h"
#include "platform/preferences.h"
#include "platform/timeoutscheduling.h"
#include "platform/wallclock.h"
#include "store/databasemanager.h"
#include "store/executionstore.h"
#include "store/liveflows.h"
#include "store/workflowstore.h"
#include "platform/backgroundqueue.h"
#include "ui/common/sharedflowlist.h"
#include "ui/library/flowimportdesk.h"
#include "ui/library/homeviewmodel.h"
#include "ui/library/librarystoreworker.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>

struct BenchNoArming final : LibraryArming {
    ArmOutcome arm(Workflow&) override { return ArmOutcome::Armed; }
    void disarm(const QUuid&) override { }
    void disarmAll() override { }
};

struct BenchLibraryServices {
    BenchLibraryServices() { ensureBuiltInNodeTypesRegistered(); }

    // The model's first load, its answers delivered (the flows come back
    // from the read pool through the main thread's queue).
    void load()
    {
        model.load();
        while (model.isLoading()) {
            model.storeWorker().waitForIdle();
            flowReads.waitForIdle();
            QCoreApplication::processEvents();
        }
    }

    QTemporaryDir dir;
    DatabaseManager database{dir.filePath("bench.db")};
    WorkflowStore store{database};
    ExecutionStore executions{database, dir.filePath("blobs"), dir.filePath("spill")};
    SystemClock clock;
    RunRegistry runs{clock};
    Preferences preferences{std::make_unique<QSettings>(dir.filePath("prefs.ini"), QSettings::IniFormat)};
    BenchNoArming arming;
    QtTimeoutScheduler scheduler;
    QElapsedTimer elapsed = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    UiClock uiClock{[this] { return elapsed.nsecsElapsed() / 1e9; }, &scheduler};
    BackgroundQueue writes{QStringLiteral("flow-writes"), 1};
    BackgroundQueue flowReads{QStringLiteral("flow-reads"), 2};
    SharedFlowList flowList{{[this]() -> std::expected<QList<WorkflowSnapshot>, QString> {
                                 auto flows = store.loadAllSnapshots();
                                 if (!flows)
                                     return std::unexpected(flows.error().errorDescription());
                                 return std::move(*flows);
                             },
                             flowReads, NotificationCenter::defaultCenter()}};
    FlowImportDesk imports;
    LiveFlows liveFlows;
    HomeViewModel model{{store, writes, flowList, executions, runs, preferences, arming, uiClock, NodeTypeRegistry::shared(), clock,
                         NotificationCenter::defaultCenter(), imports, liveFlows}};
};
