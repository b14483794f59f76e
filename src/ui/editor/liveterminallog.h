#pragma once

#include "engine/logline.h"
#include "engine/nodeexecutionrecord.h"

#include <QList>
#include <QObject>
#include <QUuid>

class TimeoutScheduling;

// The terminal log of a run in progress: lines are queued and revealed a few
// characters per tick, like typing, and at most kMaxLines stay. Texts of
// payload values are shown as the logs show them, with bearer tokens masked.
// Main thread only.
class LiveTerminalLog final : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxLines = 1000;
    static constexpr int kCharsPerTick = 4;
    static constexpr double kTickSeconds = 0.008;

    explicit LiveTerminalLog(TimeoutScheduling& scheduler, QObject* parent = nullptr);
    ~LiveTerminalLog() override;

    // Fully shown lines, oldest first.
    const QList<LogLine>& lines() const { return m_lines; }
    // Lines still being revealed; the first one is partly shown.
    const QList<LogLine>& streamingLines() const { return m_streaming; }
    int revealedCharacters() const { return m_revealed; }

    void append(const LogLine& line);
    // The display lines of a finished node: its outcome, then one line per
    // output entry.
    void appendRecord(const NodeExecutionRecord& record);
    // Shows every queued line at once and stops revealing.
    void finishStreaming();

    static QList<LogLine> displayLines(const NodeExecutionRecord& record);

signals:
    void linesChanged();

private:
    void tick();
    void keepNewest();

    TimeoutScheduling& m_scheduler;
    const QUuid m_tickID = QUuid::createUuid();
    bool m_ticking = false;
    QList<LogLine> m_lines;
    QList<LogLine> m_streaming;
    int m_revealed = 0;
};
