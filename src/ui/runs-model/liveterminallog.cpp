#include "ui/runs-model/liveterminallog.h"

#include "model/graphemes.h"
#include "platform/timeoutscheduling.h"

LiveTerminalLog::LiveTerminalLog(TimeoutScheduling& scheduler, QObject* parent)
    : QObject(parent), m_scheduler(scheduler)
{
}

LiveTerminalLog::~LiveTerminalLog()
{
    if (m_taskPending)
        m_scheduler.cancel(m_taskID);
}

void LiveTerminalLog::enqueue(const LogLine& line)
{
    const qsizetype count = graphemeCount(line.text);
    m_streaming.append(StreamingLogLine{line, 0, count, 0});
    const int row = rowCount() - 1;
    emit rowsAppended(row, row);
}

void LiveTerminalLog::append(const LogLine& line)
{
    enqueue(line);
    startStreamingIfNeeded();
}

void LiveTerminalLog::appendRecord(const NodeExecutionRecord& record)
{
    for (const LogLine& line : formatDisplayLogLines(record))
        enqueue(line);
    startStreamingIfNeeded();
}

void LiveTerminalLog::startStreamingIfNeeded()
{
    if (m_taskPending)
        return;
    setStreaming(true);
    // The first pass comes as soon as the main thread is free.
    m_scheduler.schedule(m_taskID, 0, [this] { pass(); });
}

void LiveTerminalLog::pass()
{
    // Only the first incomplete line grows; the characters a pass has left
    // over never carry into the next line.
    bool revealed = false;
    for (qsizetype i = 0; i < m_streaming.size(); ++i) {
        StreamingLogLine& entry = m_streaming[i];
        if (entry.isComplete())
            continue;
        const qsizetype step = std::min<qsizetype>(kCharsPerTick, entry.characterCount - entry.revealedCount);
        entry.revealedEnd = graphemeAdvance(entry.line.text, entry.revealedEnd, step);
        entry.revealedCount += step;
        revealed = true;
        const int row = int(m_lines.size() + i);
        emit rowsRevealed(row, row);
        break;
    }
    qsizetype settled = 0;
    while (settled < m_streaming.size() && m_streaming[settled].isComplete())
        ++settled;
    if (settled > 0) {
        m_lines.reserve(m_lines.size() + settled);
        for (qsizetype i = 0; i < settled; ++i)
            m_lines.append(std::move(m_streaming[i].line));
        m_streaming.remove(0, settled);
    }
    trim();
    if (!revealed && m_streaming.isEmpty()) {
        setStreaming(false);
        return;
    }
    m_scheduler.schedule(m_taskID, kTickSeconds, [this] { pass(); });
}

void LiveTerminalLog::finishStreaming()
{
    if (m_taskPending)
        m_scheduler.cancel(m_taskID);
    setStreaming(false);
    if (!m_streaming.isEmpty()) {
        const int first = int(m_lines.size());
        const int last = rowCount() - 1;
        for (StreamingLogLine& entry : m_streaming)
            m_lines.append(std::move(entry.line));
        m_streaming.clear();
        emit rowsRevealed(first, last);
    }
    trim();
}

void LiveTerminalLog::trim()
{
    const qsizetype excess = m_lines.size() - kMaxLines;
    if (excess <= 0)
        return;
    m_lines.remove(0, excess);
    emit rowsTrimmed(int(excess));
}

void LiveTerminalLog::setStreaming(bool streaming)
{
    if (streaming == m_taskPending)
        return;
    m_taskPending = streaming;
    emit streamingChanged(streaming);
}

DisplayLogLine LiveTerminalLog::displayLine(int index) const
{
    if (index < 0 || index >= rowCount())
        return {};
    if (index < m_lines.size())
        return DisplayLogLine::settled(m_lines[index]);
    const StreamingLogLine& entry = m_streaming[index - m_lines.size()];
    if (entry.isComplete())
        return DisplayLogLine::settled(entry.line);
    return DisplayLogLine::partial(entry.line, entry.line.text.left(entry.revealedEnd));
}

QString LiveTerminalLog::fullText(int index) const
{
    if (index < 0 || index >= rowCount())
        return {};
    if (index < m_lines.size())
        return m_lines[index].text;
    return m_streaming[index - m_lines.size()].line.text;
}
