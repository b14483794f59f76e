#pragma once

#include "engine/nodeexecutor.h"

class SelfEventSuppressor;

// "action.rename_file": gives the payload's `filePath` a new name in its own
// folder. The name comes from the `newName` template (placeholders filled),
// then the rename steps stored under `operations` (run on that name, or on
// the file's own name when the template gives none). With `overwrite` false
// a taken name becomes the first free numbered one; with true the item takes
// the old one's place. A symbolic link is renamed as the link.
class RenameFileExecutor final : public NodeExecutor {
public:
    RenameFileExecutor(double retryDelaySeconds, SelfEventSuppressor& suppressor)
        : m_retryDelay(retryDelaySeconds), m_suppressor(suppressor) { }

    NodeOutput execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context) override;

    static constexpr int kSettleWaits = 5;

private:
    double m_retryDelay;
    SelfEventSuppressor& m_suppressor;
};
