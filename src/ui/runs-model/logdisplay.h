#pragma once

#include "engine/executionrun.h"
#include "engine/logline.h"
#include "engine/nodeexecutionrecord.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

class Workflow;

// What the run logs say: the lines of one node record, their tag colours,
// the folding of long values, and the one list of lines that the live log,
// the stored-run log and the copied text all come from.
//
// Tag colours that follow the view's palette travel as markers: an invalid
// colour is the view's primary text colour; logSecondaryTagColor() is a
// fixed grey readable on light and dark backgrounds.

// One row of a terminal log: a line and the part of it already typed out.
struct DisplayLogLine {
    QUuid id;   // new for every build of a row
    QString timestamp;
    QString tag;
    QColor tagColor;
    LogLine::LogLevel level = LogLine::LogLevel::Info;
    QString fullText;
    QString revealedText;

    // A settled line: everything revealed.
    static DisplayLogLine settled(const LogLine& line);
    // A row of `line` with its first `revealed` user-perceived characters shown.
    static DisplayLogLine partial(const LogLine& line, const QString& revealedText);
};

namespace RunLog {
inline constexpr int kLinesPerValue = 50;
inline constexpr int kCharactersPerLine = 200;
inline const QString inputMarker = QStringLiteral("IN   ");
inline const QString outputMarker = QStringLiteral("OUT  ");
inline const QString evaluationMarker = QStringLiteral("EVAL ");
inline const QString continuation = QStringLiteral("     ");
}  // namespace RunLog

// "HH:mm:ss.SSS" in the local time zone.
QString logTimestamp(const QDateTime& time);

// The grey of the "system" tag.
QColor logSecondaryTagColor();

// The tag colour of a node type: the category colour for "trigger",
// "condition", "action", "ai" and "utility" (the part of the id before its
// first "."), the primary text colour (invalid) for anything else.
QColor logTagColor(const QString& nodeTypeID);

// Folds a value's text into at most `maxLines` source lines of at most
// `maxWidth` user-perceived characters (longer ones end in "…"), runs of two
// or more blank lines into one "‹n blank lines›", and the hidden rest into
// "(+n more lines)". Always at least one text.
QStringList foldLogText(const QString& text, const QString& firstPrefix, const QString& continuationPrefix,
                        const std::optional<QString>& label, int maxLines, int maxWidth);

// The lines of one node record: its input section, then by its status the
// output and evaluation sections and a status line. Values under secret key
// names are hidden and credentials masked.
QList<LogLine> formatDisplayLogLines(const NodeExecutionRecord& record);

// The first line of every run log: "Workflow triggered: " and the flow's name.
LogLine triggerLogLine(const QDateTime& time, const QString& flowName);

// A flow's node ids, every node after those upstream of it (the flow's
// topological order, connections to nodes it no longer holds left out; the
// node map's order when it has none).
QList<QUuid> upstreamFirstNodeOrder(const Workflow& flow);

// The records in the order their nodes ran: by start time and, among records
// that started in the same millisecond (the quick nodes of a run that is not
// paced for the eye do), by the place of their node in `nodeOrder`
// (upstream-first); nodes it does not list come after those it does, by name
// and id. Start times alone tie there, and the records' map has no order.
// The pointers point into `records`.
QList<const NodeExecutionRecord*> recordsInRunOrder(const QHash<QUuid, NodeExecutionRecord>& records,
                                                    const QList<QUuid>& nodeOrder);

// A stored run's log: its node records in run order (recordsInRunOrder with
// `flow`'s upstream-first order), after the trigger line (stamped with the
// earliest record's start and `flow`'s name); empty without records.
QList<LogLine> storedRunLogLines(const ExecutionRun& run, const Workflow& flow);

// One line as copied text: timestamp, " [", tag, "] ", text.
QString plainLogLine(const LogLine& line);

// The stored run's log as text: plainLogLine per line, joined by "\n".
QString runLogText(const ExecutionRun& run, const Workflow& flow);
