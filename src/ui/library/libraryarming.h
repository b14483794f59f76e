#pragma once

#include "platform/optionalservice.h"
#include "triggers/triggercoordinator.h"

#include <QString>
#include <QUuid>

#include <optional>

class WebhookServer;
class FileWatchHub;
class Workflow;

// What the library asks of the trigger coordinator: arm one flow (which may
// be refused when none of its triggers is enabled, and then switches the
// flow off), stop one flow's triggers, stop all of them, and whether an
// armed flow's triggers can watch now. Tests stand in with a recording fake.
class LibraryArming {
public:
    using ArmOutcome = TriggerCoordinator::ArmOutcome;
    virtual ~LibraryArming() = default;
    virtual ArmOutcome arm(Workflow& flow) = 0;
    virtual void disarm(const QUuid& workflowID) = 0;
    // The flow's row is gone (it was disarmed before): the events accepted
    // for it that have not started a run yet go too. Nothing more to do for
    // an arming that keeps no events.
    virtual void forgetDeleted(const QUuid& workflowID) { (void)workflowID; }
    virtual void disarmAll() = 0;
    // Why the flow's triggers cannot listen now, in words the user can act
    // on, while one of them waits for something another program holds (a
    // webhook's port) or cannot watch (a folder watcher's folder missing):
    // the flow is armed but not watching. None while they can. The library
    // shows it beside the flow's status, whatever trigger it comes from.
    virtual std::optional<QString> listenerProblem(const Workflow& flow) const
    {
        (void)flow;
        return std::nullopt;
    }
    bool canWatch(const Workflow& flow) const { return !listenerProblem(flow); }
};

// The application's coordinator behind that interface; the webhook server
// (when given) says which webhooks wait for their port, the file watch hub
// which file watchers cannot watch.
class CoordinatorLibraryArming final : public LibraryArming {
public:
    explicit CoordinatorLibraryArming(TriggerCoordinator& coordinator, OptionalService<const WebhookServer> webhooks = {},
                                      OptionalService<const FileWatchHub> fileWatches = {})
        : m_coordinator(coordinator), m_webhooks(webhooks), m_fileWatches(fileWatches)
    {
    }
    ArmOutcome arm(Workflow& flow) override;
    void disarm(const QUuid& workflowID) override { m_coordinator.disarm(workflowID); }
    void forgetDeleted(const QUuid& workflowID) override { m_coordinator.forgetDeleted(workflowID); }
    void disarmAll() override { m_coordinator.disarmAll(); }
    std::optional<QString> listenerProblem(const Workflow& flow) const override;

private:
    TriggerCoordinator& m_coordinator;
    // None: every armed webhook counts as watching.
    OptionalService<const WebhookServer> m_webhooks;
    // None: every armed file watcher counts as watching.
    OptionalService<const FileWatchHub> m_fileWatches;
};
