#pragma once

#include "engine/nodeexecutor.h"

#include <memory>

class AppleScriptRunner;

// The Notes, Reminders and Music nodes. Each builds complete scripts as
// text, with every user value escaped into a string literal, hands them to
// its AppleScript runner and reads what they print. Without a script
// interpreter on this system they fail with an error that says so.

// "action.apple_notes": create, append to or search notes.
class AppleNotesExecutor final : public NodeExecutor {
public:
    explicit AppleNotesExecutor(std::shared_ptr<const AppleScriptRunner> runner) : m_runner(std::move(runner)) { }
    NodeOutput execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context) override;

private:
    std::shared_ptr<const AppleScriptRunner> m_runner;
};

// "action.apple_reminders": create, list, mark complete, list the lists.
class AppleRemindersExecutor final : public NodeExecutor {
public:
    explicit AppleRemindersExecutor(std::shared_ptr<const AppleScriptRunner> runner) : m_runner(std::move(runner)) { }
    NodeOutput execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context) override;

private:
    std::shared_ptr<const AppleScriptRunner> m_runner;
};

// "action.apple_music": search and play, or play, pause, next, previous;
// then shuffle, a start position, and the status of what plays.
class AppleMusicExecutor final : public NodeExecutor {
public:
    explicit AppleMusicExecutor(std::shared_ptr<const AppleScriptRunner> runner) : m_runner(std::move(runner)) { }
    NodeOutput execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context) override;

private:
    std::shared_ptr<const AppleScriptRunner> m_runner;
};
