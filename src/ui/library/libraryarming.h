#pragma once

#include "triggers/triggercoordinator.h"

#include <QUuid>

class Workflow;

// What the library asks of the trigger coordinator: arm one flow (which may
// be refused when none of its triggers is enabled, and then switches the
// flow off), stop one flow's triggers, stop all of them. Tests stand in with
// a recording fake.
class LibraryArming {
public:
    using ArmOutcome = TriggerCoordinator::ArmOutcome;
    virtual ~LibraryArming() = default;
    virtual ArmOutcome arm(Workflow& flow) = 0;
    virtual void disarm(const QUuid& workflowID) = 0;
    virtual void disarmAll() = 0;
};

// The application's coordinator behind that interface.
class CoordinatorLibraryArming final : public LibraryArming {
public:
    explicit CoordinatorLibraryArming(TriggerCoordinator& coordinator) : m_coordinator(coordinator) { }
    ArmOutcome arm(Workflow& flow) override;
    void disarm(const QUuid& workflowID) override { m_coordinator.disarm(workflowID); }
    void disarmAll() override { m_coordinator.disarmAll(); }

private:
    TriggerCoordinator& m_coordinator;
};
