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

// A stored run's log: its node records by start time, after the trigger line
// (stamped with the earliest record's start); empty without records.
QList<LogLine> storedRunLogLines(const ExecutionRun& run, const QString& flowName);

// One line as copied text: timestamp, " [", tag, "] ", text.
QString plainLogLine(const LogLine& line);

// The stored run's log as text: plainLogLine per line, joined by "\n".
QString runLogText(const ExecutionRun& run, const QString& flowName);
