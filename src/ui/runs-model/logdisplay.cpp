#include "ui/runs-model/logdisplay.h"

#include "catalog/nodetypedefinition.h"
#include "engine/aiexecutionerror.h"
#include "model/flowgraph.h"
#include "model/graphemes.h"
#include "model/secretmasking.h"
#include "model/workflow.h"

#include <algorithm>

DisplayLogLine DisplayLogLine::settled(const LogLine& line)
{
    return {QUuid::createUuid(), line.timestamp, line.tag, line.tagColor, line.level, line.text, line.text};
}

DisplayLogLine DisplayLogLine::partial(const LogLine& line, const QString& revealedText)
{
    return {QUuid::createUuid(), line.timestamp, line.tag, line.tagColor, line.level, line.text, revealedText};
}

QString logTimestamp(const QDateTime& time)
{
    return time.toLocalTime().toString(QStringLiteral("HH:mm:ss.zzz"));
}

QColor logSecondaryTagColor()
{
    return QColor(0x8E, 0x8E, 0x93);
}

QColor logTagColor(const QString& nodeTypeID)
{
    const QString word = nodeTypeID.section(u'.', 0, 0);
    if (word == u"trigger")
        return nodeCategoryColor(NodeCategory::Trigger);
    if (word == u"condition")
        return nodeCategoryColor(NodeCategory::Condition);
    if (word == u"action")
        return nodeCategoryColor(NodeCategory::Action);
    if (word == u"ai")
        return nodeCategoryColor(NodeCategory::Ai);
    if (word == u"utility")
        return nodeCategoryColor(NodeCategory::Utility);
    return QColor();
}

namespace {

QString cutLine(const QString& line, int maxWidth)
{
    // Most lines are far shorter than the width in code units already.
    if (line.size() <= maxWidth)
        return line;
    const qsizetype end = graphemePrefixEnd(line, maxWidth);
    if (end >= line.size())
        return line;
    return line.left(end) + QChar(0x2026);
}

// Empty once blanks, tabs and line breaks are trimmed from both ends.
bool isBlankLine(const QString& line)
{
    return std::all_of(line.begin(), line.end(),
                       [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; });
}

}  // namespace

QStringList foldLogText(const QString& text, const QString& firstPrefix, const QString& continuationPrefix,
                        const std::optional<QString>& label, int maxLines, int maxWidth)
{
    const QStringList source = text.split(u'\n');
    const qsizetype kept = std::clamp<qsizetype>(maxLines, 0, source.size());
    const qsizetype hidden = source.size() - kept;

    QStringList out;
    QString first = firstPrefix;
    if (label)
        first += *label + QStringLiteral(": ");
    if (kept > 0)
        first += cutLine(source[0], maxWidth);
    out.append(first);

    for (qsizetype i = 1; i < kept;) {
        if (!isBlankLine(source[i])) {
            out.append(continuationPrefix + cutLine(source[i], maxWidth));
            ++i;
            continue;
        }
        qsizetype run = 1;
        while (i + run < kept && isBlankLine(source[i + run]))
            ++run;
        if (run == 1)
            out.append(continuationPrefix + cutLine(source[i], maxWidth));
        else
            out.append(continuationPrefix + QChar(0x2039) + QString::number(run) + QStringLiteral(" blank lines")
                       + QChar(0x203A));
        i += run;
    }
    if (hidden > 0)
        out.append(continuationPrefix + QStringLiteral("(+") + QString::number(hidden) + QStringLiteral(" more lines)"));
    return out;
}

namespace {

void appendSection(QList<LogLine>& lines, const QList<QPair<QString, QString>>& entries, const QString& marker,
                   bool labelled, const LogLine& base)
{
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString& prefix = i == 0 ? marker : RunLog::continuation;
        const std::optional<QString> label = labelled ? std::optional<QString>(entries[i].first) : std::nullopt;
        for (const QString& text : foldLogText(entries[i].second, prefix, RunLog::continuation, label,
                                               RunLog::kLinesPerValue, RunLog::kCharactersPerLine)) {
            LogLine line = base;
            line.text = text;
            lines.append(line);
        }
    }
}

}  // namespace

QList<LogLine> formatDisplayLogLines(const NodeExecutionRecord& record)
{
    using Kind = NodeExecutionStatus::Kind;
    using Level = LogLine::LogLevel;
    QList<LogLine> lines;
    const QColor tagColor = logTagColor(record.nodeTypeID);

    if (record.inputPayload && !record.inputPayload->isEmpty()) {
        const LogLine base{logTimestamp(record.startTime), record.nodeName, tagColor, Level::Dim, {}};
        appendSection(lines, record.inputPayload->displayEntries(&maskedEntryText), RunLog::inputMarker, true, base);
    }
    if (!record.endTime)
        return lines;

    const QString end = logTimestamp(*record.endTime);
    const std::optional<qint64> duration = record.durationMs();
    const QString suffix = duration ? QStringLiteral(" %1ms").arg(*duration) : QString();
    auto line = [&](Level level, const QString& text) { return LogLine{end, record.nodeName, tagColor, level, text}; };

    switch (record.status.kind()) {
    case Kind::failed:
        lines.append(line(Level::Error, QStringLiteral("\u2717 ") + failureDisplayText(record.status.text()) + suffix));
        break;
    case Kind::success:
        if (const std::optional<Payload>& output = record.outputPayload) {
            QList<QPair<QString, QString>> added;
            for (const auto& entry : output->displayEntries(&maskedEntryText)) {
                if (!record.inputPayload || !record.inputPayload->data.contains(entry.first))
                    added.append(entry);
            }
            appendSection(lines, added, RunLog::outputMarker, true, line(Level::Info, {}));
            appendSection(lines, output->evaluationEntries(&maskedEntryText), RunLog::evaluationMarker, false,
                          line(Level::Info, {}));
        }
        lines.append(line(Level::Success, QStringLiteral("\u2713") + suffix));
        break;
    case Kind::skipped:
        lines.append(line(Level::Dim, QStringLiteral("\u2298 skipped")));
        break;
    case Kind::disabled:
        lines.append(line(Level::Dim, QStringLiteral("\u2298 ")
                                          + record.annotation.value_or(QStringLiteral("disabled \u2014 passed through"))));
        break;
    default:
        break;
    }
    return lines;
}

LogLine triggerLogLine(const QDateTime& time, const QString& flowName)
{
    return {logTimestamp(time), QStringLiteral("system"), logSecondaryTagColor(), LogLine::LogLevel::Info,
            QStringLiteral("Workflow triggered: ") + flowName};
}

QList<QUuid> upstreamFirstNodeOrder(const Workflow& flow)
{
    const Workflow::NodeMap& nodes = flow.nodes();
    const QList<QUuid> ids = nodes.keys();
    FlowGraph::Connections joining;
    for (const Connection& connection : flow.connections()) {
        if (nodes.contains(connection.sourceNodeID) && nodes.contains(connection.targetNodeID))
            joining.insert(connection.id, connection);
    }
    return FlowGraph::topologicalOrder(ids, joining).value_or(ids);
}

QList<const NodeExecutionRecord*> recordsInRunOrder(const QHash<QUuid, NodeExecutionRecord>& records,
                                                    const QList<QUuid>& nodeOrder)
{
    QHash<QUuid, qsizetype> place;
    place.reserve(nodeOrder.size());
    for (qsizetype i = 0; i < nodeOrder.size(); ++i)
        place.insert(nodeOrder[i], i);
    struct Keyed {
        qint64 start;
        qsizetype place;
        const NodeExecutionRecord* record;
    };
    QList<Keyed> keyed;
    keyed.reserve(records.size());
    for (const NodeExecutionRecord& record : records)
        keyed.append({record.startTime.toMSecsSinceEpoch(), place.value(record.nodeID, nodeOrder.size()), &record});
    // The node id last: one record per node, so no two keys are equal and the
    // order never depends on the map's.
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.start != b.start)
            return a.start < b.start;
        if (a.place != b.place)
            return a.place < b.place;
        if (a.record->nodeName != b.record->nodeName)
            return a.record->nodeName < b.record->nodeName;
        return a.record->nodeID < b.record->nodeID;
    });
    QList<const NodeExecutionRecord*> ordered;
    ordered.reserve(keyed.size());
    for (const Keyed& entry : std::as_const(keyed))
        ordered.append(entry.record);
    return ordered;
}

QList<LogLine> storedRunLogLines(const ExecutionRun& run, const Workflow& flow)
{
    if (run.nodeResults.isEmpty())
        return {};
    const QList<const NodeExecutionRecord*> records = recordsInRunOrder(run.nodeResults, upstreamFirstNodeOrder(flow));
    QList<LogLine> lines{triggerLogLine(records.first()->startTime, flow.name())};
    for (const NodeExecutionRecord* record : records)
        lines.append(formatDisplayLogLines(*record));
    return lines;
}

QString plainLogLine(const LogLine& line)
{
    return line.timestamp + QStringLiteral(" [") + line.tag + QStringLiteral("] ") + line.text;
}

QString runLogText(const ExecutionRun& run, const Workflow& flow)
{
    QStringList texts;
    for (const LogLine& line : storedRunLogLines(run, flow))
        texts.append(plainLogLine(line));
    return texts.join(u'\n');
}
