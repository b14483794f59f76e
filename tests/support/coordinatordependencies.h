#pragma once

#include "engine/workerpool.h"
#include "triggers/triggercoordinator.h"

// A coordinator's dependencies over services the caller owns, its runs'
// engines on `pool` with the same loop breaker and node types.
inline TriggerCoordinator::Dependencies coordinatorDependencies(
    WorkflowStore& store, ExecutionStore& executions, RunRegistry& registry, Preferences& preferences,
    const NodeExecutorRegistry& executors, const NodeTypeRegistry& types, const WallClock& clock,
    TimeoutScheduling& scheduler, TriggerLoopBreaker& breaker, SelfEventSuppressor& suppressor,
    NotificationCenter& notifications, WorkerPool& pool, TriggerFactory triggerFactory)
{
    return TriggerCoordinator::Dependencies{
        .store = store,
        .executions = executions,
        .registry = registry,
        .preferences = preferences,
        .executors = executors,
        .types = types,
        .clock = clock,
        .scheduler = scheduler,
        .loopBreaker = breaker,
        .suppressor = suppressor,
        .notifications = notifications,
        .triggerFactory = std::move(triggerFactory),
        .engine = WorkflowEngine::Dependencies{
            .pool = pool, .loopBreaker = breaker, .types = types, .executors = executors, .clock = clock},
    };
}
