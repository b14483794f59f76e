#pragma once

// The editor model the canvas, history, drawer, builder and inspector
// benchmarks stand on: a real execution store in a temporary folder, a run
// registry and a launcher of its runs, the Qt scheduler, a notification centre
// and a preview cache over the same database, the process's executors with
// the viewer stores, breakpoint table and sub-flow preview sink they write
// to, the wall clock, and no keep-awake holds.

#include "engine/breakpointtable.h"
#include "engine/nodeexecutorregistry.h"
#include "engine/runlauncher.h"
#include "engine/runregistry.h"
#include "engine/subflowplayback.h"
#include "engine/triggerloopbreaker.h"
#include "platform/backgroundqueue.h"
#include "engine/workerpool.h"
#include "model/workflow.h"
#include "platform/notificationcenter.h"
#include "platform/timeoutscheduling.h"
#include "platform/wallclock.h"
#include "store/databasemanager.h"
#include "store/executionstore.h"
#include "store/previewflowcache.h"
#include "store/viewers/filelogstore.h"
#include "store/viewers/logviewerstore.h"
#include "store/viewers/timeseriesstore.h"
#include "support/nokeepawake.h"
#include "ui/editor/workflowviewmodel.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

struct BenchEditorModel {
    // `fill` stores what the model's first history page is to find; the
    // model is made after it, with that page read.
    BenchEditorModel(const NodeTypeRegistry& types, std::shared_ptr<Workflow> flow,
                     const std::function<void(ExecutionStore&)>& fill = {})
        : db(std::make_unique<DatabaseManager>(folder.filePath("editor.db"))),
          store(std::make_unique<ExecutionStore>(*db, folder.filePath("blobs"))),
          cache(std::make_unique<PreviewFlowCache>(*db, center, liveFlows, &scheduler)),
          launcher(std::make_unique<RunLauncher>(RunLauncher::Dependencies{
              .runs = *store,
              .notifications = center,
              .engine = engine(types)}))
    {
        if (fill)
            fill(*store);
        deps.emplace(WorkflowViewModel::Dependencies{
            .executions = *store,
            .historyReads = historyReads,
            .registry = registry,
            .executors = NodeExecutorRegistry::shared(),
            .types = types,
            .clock = SystemClock::shared(),
            .scheduler = scheduler,
            .keepAwake = std::make_shared<NoKeepAwake>(),
            .notifications = center,
            .previewCache = *cache,
            .viewers = ViewerStores{LogViewerStore::shared(), FileLogStore::shared(), TimeSeriesStore::shared()},
            .breakpoints = BreakpointTable::shared(),
            .playback = SubflowPlaybackSink::shared(),
            .engine = engine(types),
            .launcher = *launcher,
        });
        reopen(std::move(flow));
    }

    // The model over `flow` (again), with its first history page read.
    void reopen(std::shared_ptr<Workflow> flow)
    {
        model.reset();
        model = std::make_unique<WorkflowViewModel>(std::move(flow), *deps);
        settle();
    }

    static WorkflowEngine::Dependencies engine(const NodeTypeRegistry& types)
    {
        return WorkflowEngine::Dependencies{.pool = WorkerPool::shared(),
                                            .loopBreaker = TriggerLoopBreaker::shared(),
                                            .types = types,
                                            .executors = NodeExecutorRegistry::shared(),
                                            .clock = SystemClock::shared()};
    }

    // Until the history reads on their way are in.
    void settle()
    {
        while (model->history().isLoading() || model->history().isTakingInRuns())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    QTemporaryDir folder;
    RunRegistry registry{SystemClock::shared()};
    QtTimeoutScheduler scheduler;
    NotificationCenter center;
    LiveFlows liveFlows;
    std::unique_ptr<DatabaseManager> db;
    std::unique_ptr<ExecutionStore> store;
    std::unique_ptr<PreviewFlowCache> cache;
    std::unique_ptr<RunLauncher> launcher;  // the editor's runs outlive the model
    std::optional<WorkflowViewModel::Dependencies> deps;
    // After the store: closed, and its reads waited for, before the store goes.
    BackgroundQueue historyReads{QStringLiteral("run-history-reads"), 1};
    std::unique_ptr<WorkflowViewModel> model;
};
