#pragma once

#include <QUuid>

#include <memory>

class TriggerCoordinator;
class Workflow;

// What the editor model asks of the trigger coordinator when an edit touches
// a trigger of an armed flow; tests stand in for the coordinator with a
// recording fake.
class TriggerArming {
public:
    virtual ~TriggerArming() = default;
    virtual bool isArmed(const QUuid& workflowID) const = 0;
    virtual void arm(const std::shared_ptr<Workflow>& workflow) = 0;
    virtual void disarm(const QUuid& workflowID) = 0;
    // After one node of the flow was enabled or disabled.
    virtual void updateTriggerNode(const Workflow& workflow, const QUuid& nodeID) = 0;
    // After trigger nodes of the armed flow were added, removed or edited:
    // only the triggers of those nodes stop or start.
    virtual void refresh(const std::shared_ptr<Workflow>& workflow) = 0;
};

// The application's coordinator behind that interface.
class CoordinatorArming final : public TriggerArming {
public:
    explicit CoordinatorArming(TriggerCoordinator& coordinator) : m_coordinator(coordinator) { }
    bool isArmed(const QUuid& workflowID) const override;
    void arm(const std::shared_ptr<Workflow>& workflow) override;
    void disarm(const QUuid& workflowID) override;
    void updateTriggerNode(const Workflow& workflow, const QUuid& nodeID) override;
    void refresh(const std::shared_ptr<Workflow>& workflow) override;

private:
    TriggerCoordinator& m_coordinator;
};
