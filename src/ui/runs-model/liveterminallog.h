#pragma once

#include "engine/logline.h"
#include "engine/nodeexecutionrecord.h"
#include "ui/runs-model/logdisplay.h"

#include <QList>
#include <QObject>
#include <QUuid>

class TimeoutScheduling;

// The terminal log of a run in progress, typed out like a teletype: lines
// queue up, the first one not yet complete grows by 4 user-perceived
// characters a pass (the first pass at once, then every 8 ms), and a line
// settles in the pass that completes it. At most 1,000 settled lines stay.
//
// Rows are "settled lines, then queued lines"; a line moving from the queue
// to the settled lines keeps its row. Each change is announced on its own and
// by row, so a list model repaints only the row that grew. Main thread only.
class LiveTerminalLog final : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 1000;
    static constexpr int kCharsPerTick = 4;
    static constexpr double kTickSeconds = 0.008;

    struct StreamingLogLine {
        LogLine line;
        qsizetype revealedCount = 0;    // user-perceived characters shown
        qsizetype characterCount = 0;   // of line.text
        qsizetype revealedEnd = 0;      // code units shown
        bool isComplete() const { return revealedCount >= characterCount; }
        bool operator==(const StreamingLogLine&) const = default;
    };

    explicit LiveTerminalLog(TimeoutScheduling& scheduler, QObject* parent = nullptr);
    ~LiveTerminalLog() override;

    // Settled lines, oldest first.
    const QList<LogLine>& lines() const { return m_lines; }
    // Lines waiting or being typed out, in arrival order.
    const QList<StreamingLogLine>& streamingLines() const { return m_streaming; }
    int rowCount() const { return int(m_lines.size() + m_streaming.size()); }
    // Whether a reveal pass is pending.
    bool isStreaming() const { return m_taskPending; }

    void append(const LogLine& line);
    // The lines formatDisplayLogLines makes of the record; starts the reveal
    // passes also when the record gave none.
    void appendRecord(const NodeExecutionRecord& record);
    // Shows every queued line whole at once and ends the passes.
    void finishStreaming();

    // The row at `index`; an empty row when out of range.
    DisplayLogLine displayLine(int index) const;
    // The whole text of the row at `index` (what a row is laid out for);
    // empty when out of range.
    QString fullText(int index) const;

signals:
    void rowsAppended(int first, int last);
    void rowsRevealed(int first, int last);
    // The oldest `count` rows went.
    void rowsTrimmed(int count);
    void streamingChanged(bool streaming);

private:
    void enqueue(const LogLine& line);
    void startStreamingIfNeeded();
    void pass();
    void setStreaming(bool streaming);
    void trim();

    TimeoutScheduling& m_scheduler;
    const QUuid m_taskID = QUuid::createUuid();
    bool m_taskPending = false;
    QList<LogLine> m_lines;
    QList<StreamingLogLine> m_streaming;
};
