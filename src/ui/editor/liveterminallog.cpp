#include "ui/editor/liveterminallog.h"

#include "nodes/logic/formatduration.h"
#include "platform/timeoutscheduling.h"

LiveTerminalLog::LiveTerminalLog(TimeoutScheduling& scheduler, QObject* parent)
    : QObject(parent), m_scheduler(scheduler)
{
}

LiveTerminalLog::~LiveTerminalLog()
{
    if (m_ticking)
        m_scheduler.cancel(m_tickID);
}

void LiveTerminalLog::append(const LogLine& line)
{
    m_streaming.append(line);
    emit linesChanged();
    if (!m_ticking) {
        m_ticking = true;
        m_scheduler.schedule(m_tickID, kTickSeconds, [this] { tick(); });
    }
}

void LiveTerminalLog::appendRecord(const NodeExecutionRecord& record)
{
    for (const LogLine& line : displayLines(record))
        append(line);
}

QList<LogLine> LiveTerminalLog::displayLines(const NodeExecutionRecord& record)
{
    using Kind = NodeExecutionStatus::Kind;
    const QString time = record.startTime.toLocalTime().toString(QStringLiteral("HH:mm:ss.zzz"));
    LogLine head{time, record.nodeName, QColor(), LogLine::LogLevel::Info, {}};
    switch (record.status.kind()) {
    case Kind::success:
        head.level = LogLine::LogLevel::Success;
        head.text = QStringLiteral("completed");
        break;
    case Kind::failed:
        head.level = LogLine::LogLevel::Error;
        head.text = QStringLiteral("failed: ") + record.error.value_or(record.status.text());
        break;
    default:
        head.level = LogLine::LogLevel::Dim;
        head.text = record.status.text().isEmpty() ? QStringLiteral("skipped") : record.status.text();
        break;
    }
    if (const auto ms = record.durationMs())
        head.text += QStringLiteral(" (") + formatDuration(*ms) + u')';
    QList<LogLine> lines{head};
    if (record.outputPayload) {
        for (const QString& entry : record.outputPayload->keyValueLines())
            lines.append({time, record.nodeName, QColor(), LogLine::LogLevel::Dim, QStringLiteral("  ") + entry});
    }
    return lines;
}

void LiveTerminalLog::tick()
{
    m_ticking = false;
    if (m_streaming.isEmpty())
        return;
    m_revealed += kCharsPerTick;
    while (!m_streaming.isEmpty() && m_revealed >= m_streaming.first().text.size()) {
        m_revealed -= int(m_streaming.first().text.size());
        m_lines.append(m_streaming.takeFirst());
    }
    if (m_streaming.isEmpty())
        m_revealed = 0;
    keepNewest();
    emit linesChanged();
    if (!m_streaming.isEmpty()) {
        m_ticking = true;
        m_scheduler.schedule(m_tickID, kTickSeconds, [this] { tick(); });
    }
}

void LiveTerminalLog::finishStreaming()
{
    if (m_ticking) {
        m_scheduler.cancel(m_tickID);
        m_ticking = false;
    }
    m_lines.append(m_streaming);
    m_streaming.clear();
    m_revealed = 0;
    keepNewest();
    emit linesChanged();
}

void LiveTerminalLog::keepNewest()
{
    if (m_lines.size() > kMaxLines)
        m_lines.remove(0, m_lines.size() - kMaxLines);
}
