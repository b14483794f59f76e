#pragma once

#include "engine/nodeexecutor.h"
#include "nodes/files/archiverunning.h"

#include <memory>

class SelfEventSuppressor;
class TimeoutScheduling;

// "action.unzip": extracts a zip archive (`archivePath`, placeholders filled,
// the payload's `filePath` when empty) into `destination` (default: a folder
// beside the archive named after it). The "Contents" outlet gets one payload
// describing the whole extraction; the "File" outlet runs once per file.
//
// The archive is unpacked into a private scratch folder first, every entry is
// checked there, and only then are the files placed one by one with the
// collision rule `overwrite` ("skip", "suffix", anything else replaces). A
// file is placed by renaming it over its target, never by removing the target
// first; files that cannot be placed are listed under `failedFiles`. The
// scratch folder goes 120 seconds later.
class UnzipExecutor final : public NodeExecutor {
public:
    UnzipExecutor(std::shared_ptr<const ArchiveRunning> runner, SelfEventSuppressor& suppressor,
                  TimeoutScheduling& scheduler)
        : m_runner(std::move(runner)), m_suppressor(suppressor), m_scheduler(scheduler) { }

    NodeOutput execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context) override;

    static constexpr double kScratchLifetimeSeconds = 120;

    // The folder below the private cache folder that holds one folder per extraction.
    static QStringList scratchFolderComponents();

private:
    std::shared_ptr<const ArchiveRunning> m_runner;
    SelfEventSuppressor& m_suppressor;
    TimeoutScheduling& m_scheduler;
};
