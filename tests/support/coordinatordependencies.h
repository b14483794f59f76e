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
    TriggerCoordinator::Dependencies deps;
    deps.store = &store;
    deps.executions = &executions;
    deps.registry = &registry;
    deps.preferences = &preferences;
    deps.executors = &executors;
    deps.types = &types;
    deps.clock = &clock;
    deps.scheduler = &scheduler;
    deps.loopBreaker = &breaker;
    deps.suppressor = &suppressor;
    deps.notifications = &notifications;
    deps.triggerFactory = std::move(triggerFactory);
    deps.engine = WorkflowEngine::Dependencies{&pool, &breaker, nullptr, &types};
    return deps;
}
