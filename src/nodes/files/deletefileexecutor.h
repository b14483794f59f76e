#pragma once

#include "engine/nodeexecutor.h"

#include <QStringList>

class SelfEventSuppressor;

// "action.delete_file": deletes one file or folder outright (no trash),
// refusing anything in the user's Documents folder, or only reports what it
// would do when `dryRun` is set. The item is the configured `filePath`
// (placeholders filled), else the payload's `filePath`. A symbolic link is
// deleted as the link.
class DeleteFileExecutor final : public NodeExecutor {
public:
    explicit DeleteFileExecutor(SelfEventSuppressor& suppressor) : m_suppressor(suppressor) { }

    NodeOutput execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context) override;

    // The user's Documents folders: the desktop's documents folder and
    // ~/Documents, links resolved.
    static QStringList documentsFolders();

    static constexpr int kSettleWaits = 3;
    static constexpr double kSettleDelaySeconds = 0.3;

private:
    SelfEventSuppressor& m_suppressor;
};
