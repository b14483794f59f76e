#pragma once

#include "engine/nodeexecutor.h"
#include "platform/permissionprober.h"
#include "platform/synthetickeyboard.h"

#include <memory>

// "action.simulate_keys": presses one keyboard shortcut ("cmd+shift+4", the
// notation of the keyboard shortcut trigger) as if typed, into whatever
// window has the keyboard focus: the modifiers go down, then the key, 50 ms
// on the run's clock, the key comes up and the modifiers are released (always,
// also when an event fails). Without the right to post input (no X11
// session) the node reports "permission_denied: accessibility".
class SimulateKeyPressExecutor final : public NodeExecutor {
public:
    SimulateKeyPressExecutor(std::shared_ptr<const PermissionProber> prober, std::shared_ptr<KeyEventPosting> keyboard)
        : m_prober(std::move(prober)), m_keyboard(std::move(keyboard)) { }
    NodeOutput execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context) override;

private:
    std::shared_ptr<const PermissionProber> m_prober;
    std::shared_ptr<KeyEventPosting> m_keyboard;
};
