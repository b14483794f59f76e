#pragma once

#include "engine/nodeexecutor.h"

class FileLogStore;
class LogViewerStore;
class TimeSeriesStore;

// The viewer nodes show what reaches them on their canvas cards. Each reads
// on the worker, hands one update to its store on the main thread without
// waiting, and passes the payload on unchanged. None ever fails.

// Keeps the payload, with JSON text inside strings opened up, in the log
// viewer store.
class LogViewerExecutor final : public NodeExecutor {
public:
    explicit LogViewerExecutor(LogViewerStore& store) : m_store(store) { }

    NodeOutput execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context) override;

    // The payload as one JSON object, every value expanded
    // (expandEmbeddedJSON).
    static PayloadValue expandedValue(const Payload& payload);

private:
    LogViewerStore& m_store;
};

// Tails a text file into the file log store: the newest `maxLines` (default
// 50) non-empty lines of `filePath`, or of the payload's `logFile` when the
// node has no path.
class FileLogViewerExecutor final : public NodeExecutor {
public:
    explicit FileLogViewerExecutor(FileLogStore& store) : m_store(store) { }

    NodeOutput execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context) override;

    // The last `maxLines` non-empty lines of the file, oldest first; none when
    // it cannot be read as UTF-8.
    static QStringList tail(const QString& path, qsizetype maxLines);

private:
    FileLogStore& m_store;
};

// Collects the number under `valueKey` (default "value", then "value" itself)
// into the node's bounded series, timed by the payload's `timestamp` or now.
class TimeSeriesViewerExecutor final : public NodeExecutor {
public:
    explicit TimeSeriesViewerExecutor(TimeSeriesStore& store) : m_store(store) { }

    NodeOutput execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context) override;

private:
    TimeSeriesStore& m_store;
};
