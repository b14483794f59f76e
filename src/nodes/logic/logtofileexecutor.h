#pragma once

#include "engine/nodeexecutor.h"
#include "engine/selfeventsuppressor.h"
#include "model/jsonwriter.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>

#include <optional>

// Appends one record about the payload to a log file: a JSON line (the
// default), a line from a template, or a CSV row (with a header for a new
// file). The path is filled from the payload and must pass the path guard;
// missing folders are made. The flow's own file triggers are told to ignore
// the write for 10 seconds. Adds `logFile`, `linesWritten` and `written`.
//
// Every record is appended with one write to a file opened for appending,
// under an advisory lock that also covers the CSV header decision, so runs
// appending to one file at once never lose or split a record. Keys that begin
// "_timer_" are never written.
class LogToFileExecutor final : public NodeExecutor {
public:
    explicit LogToFileExecutor(SelfEventSuppressor& suppressor) : m_suppressor(suppressor) { }

    NodeOutput execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context) override;

    // The JSON-lines record without its line feed: keys sorted, slashes
    // escaped, "_ts" (UTC, whole seconds) first set when asked and replaced by
    // a payload key of that name. A number without a JSON form (NaN, an
    // infinity) is written as null.
    static QByteArray jsonLine(const Payload& payload, bool includeTimestamp, const QDateTime& now);

    // The columns of a new CSV file: the payload's keys in code-point order.
    static QStringList csvColumns(const Payload& payload);
    // One CSV row for the given columns: a column the payload lacks is an
    // empty field, a key no column names is left out.
    static QString csvRow(const Payload& payload, const QStringList& columns);
    // Quoted (inner quotes doubled) when the text holds a comma, a double
    // quote or a line feed; otherwise unchanged.
    static QString csvEscaped(const QString& text);
    // The fields of the first CSV record of `text` (the header of a file).
    static QStringList csvFirstRecord(QByteArrayView text);

    // Non-empty lines of the file read as UTF-8; 0 when it cannot be read or
    // is not UTF-8.
    static qsizetype countLines(const QString& path);

    static constexpr double suppressSeconds = SelfEventSuppressor::ownChangeSeconds;

private:
    SelfEventSuppressor& m_suppressor;
};
