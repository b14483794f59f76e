#pragma once

#include "engine/nodeexecutor.h"

class SelfEventSuppressor;

// "action.move_trash": moves one file or folder into the user's trash (the
// freedesktop trash of its file system), or deletes it outright when
// `permanent` is set, or only reports what it would do when `dryRun` is set.
// The item is the configured `filePath` (placeholders filled), else the
// payload's `filePath`. A symbolic link is trashed as the link.
class MoveToTrashExecutor final : public NodeExecutor {
public:
    explicit MoveToTrashExecutor(SelfEventSuppressor& suppressor) : m_suppressor(suppressor) { }

    NodeOutput execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context) override;

    static constexpr int kSettleWaits = 3;
    static constexpr double kSettleDelaySeconds = 0.3;

private:
    SelfEventSuppressor& m_suppressor;
};
