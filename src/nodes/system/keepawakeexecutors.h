#pragma once

#include "engine/nodeexecutor.h"
#include "platform/keepawakemanager.h"

#include <memory>

// "action.keep_awake": takes or renews the node's own hold (keyed by the
// node's id) on the keep-awake manager, for "timeoutMinutes" or until
// released; "scope" "systemOnly" lets the display sleep.
class KeepAwakeExecutor final : public NodeExecutor {
public:
    static inline const QString refusedMessage
        = QStringLiteral("Could not create a sleep-prevention assertion; the computer may still sleep.");

    explicit KeepAwakeExecutor(std::shared_ptr<KeepAwakeControlling> manager) : m_manager(std::move(manager)) { }
    NodeOutput execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context) override;

private:
    std::shared_ptr<KeepAwakeControlling> m_manager;
};

// "action.allow_sleep": ends every hold, whichever flow took it.
class AllowSleepExecutor final : public NodeExecutor {
public:
    explicit AllowSleepExecutor(std::shared_ptr<KeepAwakeControlling> manager) : m_manager(std::move(manager)) { }
    NodeOutput execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context) override;

private:
    std::shared_ptr<KeepAwakeControlling> m_manager;
};
