#pragma once

#include "../tests/support/coordinatordependencies.h"

#include "catalog/builtinnodetypes.h"
#include "catalog/nodetyperegistry.h"
#include "engine/nodeexecutorregistry.h"
#include "engine/runregistry.h"
#include "engine/selfeventsuppressor.h"
#include "engine/triggerloopbreaker.h"
#include "engine/workerpool.h"
#include "platform/notificationcenter.h"
#include "platform/preferences.h"
#include "store/databasemanager.h"
#include "store/executionstore.h"
#include "store/workflowstore.h"

#include <QHostAddress>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>

#include <memory>

// What a real trigger coordinator runs on, in a scratch folder: the built-in
// node types and the engine's executors, a database with its flow and run
// stores, the run registry, preferences, the loop breaker and self-event
// suppressor on `clock`, a notification centre and two engine threads.
struct CoordinatorStack {
    explicit CoordinatorStack(const WallClock& clock)
        : clock(clock),
          database(scratch.filePath(QStringLiteral("bench.db"))),
          store(database, clock),
          executions(database, scratch.filePath(QStringLiteral("blobs"))),
          registry(clock),
          preferences(std::make_unique<QSettings>(scratch.filePath(QStringLiteral("prefs.ini")), QSettings::IniFormat)),
          breaker(clock),
          suppressor(clock)
    {
        registerBuiltInNodeTypes(types);
        registerEngineExecutors(executors);
    }

    // Points the webhook server at a loopback port free now.
    void useFreeWebhookPort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        preferences.setValue(PreferenceKeys::webhookPort, probe.serverPort());
    }

    TriggerCoordinator::Dependencies dependencies(TimeoutScheduling& scheduler, TriggerFactory triggers)
    {
        return coordinatorDependencies(store, executions, registry, preferences, executors, types, clock, scheduler,
                                       breaker, suppressor, center, pool, std::move(triggers));
    }

    QTemporaryDir scratch;
    const WallClock& clock;
    NodeTypeRegistry types{[](const SystemDependency&) { return true; }};
    DatabaseManager database;
    WorkflowStore store;
    ExecutionStore executions;
    RunRegistry registry;
    Preferences preferences;
    NodeExecutorRegistry executors;
    TriggerLoopBreaker breaker;
    SelfEventSuppressor suppressor;
    NotificationCenter center;
    WorkerPool pool{2};
};
