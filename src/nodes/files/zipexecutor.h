#pragma once

#include "engine/nodeexecutor.h"
#include "nodes/files/archiverunning.h"

#include <memory>

class SelfEventSuppressor;

// "action.zip": packs the `source` file or folder (placeholders filled, the
// payload's `filePath` when empty) into one zip archive and passes the
// payload on with the archive as `archivePath` and `filePath`.
//
// Settings: `destination` (default: the source's path with ".zip"),
// `onExisting` ("overwrite", "append", or anything else for a free numbered
// name; the older boolean `overwrite` when it is absent), `createDirectories`,
// `compressionLevel` ("none" stores, "best" compresses most, else fast).
//
// A new archive is written under a private name beside its place and renamed
// into it only when complete, so a failure never costs the old archive.
class ZipExecutor final : public NodeExecutor {
public:
    ZipExecutor(std::shared_ptr<const ArchiveRunning> runner, SelfEventSuppressor& suppressor)
        : m_runner(std::move(runner)), m_suppressor(suppressor) { }

    NodeOutput execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context) override;

    // Regular files in the tree at `path` (hidden ones included, links not
    // followed): 0 when nothing is there, 1 for a single file.
    static qint64 itemCount(const QString& path);

private:
    std::shared_ptr<const ArchiveRunning> m_runner;
    SelfEventSuppressor& m_suppressor;
};
