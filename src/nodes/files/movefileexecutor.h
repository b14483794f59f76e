#pragma once

#include "engine/nodeexecutor.h"

class SelfEventSuppressor;

// "action.move_file": moves or copies the payload's `filePath` to the
// configured destination (a folder receives the item under its own name) and
// passes the payload on with the item's new place as `filePath`.
//
// Settings: `destination` (text, placeholders filled), `mode` ("copy"
// copies, anything else moves), `overwrite` (true: the new item takes the
// old one's place; false: a free numbered name), `createDirectories`.
class MoveFileExecutor final : public NodeExecutor {
public:
    // `retryDelaySeconds`: pause between the looks for a source that does not
    // exist yet (five looks in all).
    MoveFileExecutor(double retryDelaySeconds, SelfEventSuppressor& suppressor)
        : m_retryDelay(retryDelaySeconds), m_suppressor(suppressor) { }

    NodeOutput execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context) override;

    // The first free "base-n.ext" (or "base-n") beside `path`, n counting
    // from 1; only the last extension is split off.
    static QString uniqueDestinationPath(const QString& path);

    static constexpr int kSettleWaits = 5;

private:
    double m_retryDelay;
    SelfEventSuppressor& m_suppressor;
};
