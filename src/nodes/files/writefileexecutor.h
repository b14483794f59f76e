#pragma once

#include "engine/nodeexecutor.h"

class SelfEventSuppressor;

// "action.write_file": writes a text as UTF-8 to the configured `filePath`,
// replacing the file or (mode "append") adding to its end. The text is the
// configured `content` (placeholders filled), else the payload's `text`,
// else the payload's entries as "key: value" joined by ", ".
//
// A replacement is written to a hidden draft beside the file (recorded for
// the flow's own file triggers) and renamed over it, so readers never see
// half a file, a watched folder shows no stray name, and the file keeps its
// permissions; an append opens
// the file with O_APPEND, so appends running at once never overwrite each
// other's bytes.
class WriteFileExecutor final : public NodeExecutor {
public:
    explicit WriteFileExecutor(SelfEventSuppressor& suppressor) : m_suppressor(suppressor) { }

    NodeOutput execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context) override;

    // The text the node writes for this configuration and payload.
    static QString textToWrite(const WorkflowNodeData& node, const Payload& input);

private:
    SelfEventSuppressor& m_suppressor;
};
