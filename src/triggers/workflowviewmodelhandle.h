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

    // Starts a run of the open flow on the editor's own engine; it refuses
    // (with its own message) when the chosen trigger is disabled, validates
    // the flow unless skipValidation, queues the request when a run is going,
    // and saves the run's record itself.
    virtual void run(const std::optional<QUuid>& triggerNodeID, const Payload& payload, bool skipValidation) = 0;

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
