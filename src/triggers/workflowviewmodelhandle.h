#pragma once

#include "engine/executionrun.h"
#include "model/payload.h"

#include <QUuid>

#include <functional>
#include <optional>

// What the trigger coordinator needs of an open flow editor's model. The
// editor's model implements it and registers itself with the coordinator
// while its flow is open (TriggerCoordinator::setActiveViewModel), so trigger
// fires and agent runs of that flow play live on its canvas.
class WorkflowViewModelHandle {
public:
    virtual ~WorkflowViewModelHandle() = default;

    // A fired trigger of the open flow, whose event its sender may already
    // have been told was accepted: the editor runs it live, refusing (with
    // its own message) a trigger that is disabled there, or queues it behind
    // the run in progress, and saves the run's record itself. An event it
    // does not run itself (a flow on the canvas that does not validate, a
    // long queue, a queue left at Stop or when the editor goes) goes to
    // `handoff` on the main thread, which runs it as with the editor closed.
    virtual void runTriggerEvent(const QUuid& triggerNodeID, const Payload& payload,
                                 std::function<void(const QUuid& triggerNodeID, const Payload& payload)> handoff) = 0;

    // When the editor has no run going: runs its flow from the trigger node
    // without validating and calls `done` with the finished run. Otherwise
    // (busy, or no run started) calls `done` with nothing. `done` runs on the
    // main thread, possibly at once.
    virtual void runAndWait(const std::optional<QUuid>& triggerNodeID, const Payload& payload,
                            std::function<void(std::optional<ExecutionRun>)> done) = 0;

    virtual std::optional<QString> lastError() const = 0;
    // Announces only a change.
    virtual void setLastError(const std::optional<QString>& message) = 0;

    // Lights the connections that leave the node (a streamed run passes).
    virtual void startStreamingGlow(const QUuid& nodeID) = 0;
    virtual void clearStreamingGlow() = 0;
    // Makes the canvas rebuild its layers (a new canvas refresh token).
    virtual void refreshCanvas() = 0;
};
