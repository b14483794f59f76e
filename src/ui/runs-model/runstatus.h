#pragma once

#include "engine/executionrun.h"

#include <QColor>
#include <QDateTime>
#include <QString>

// How a run's status reads in the run list and its detail pane: the word
// (never translated) and the colour name (running is orange here; the run
// widgets mark running in blue).
struct RunStatusLook {
    QString word;
    QString colorName;
    bool operator==(const RunStatusLook&) const = default;
};
RunStatusLook runStatusLook(ExecutionRunStatus status);

// The standard colour of a colour name that models hand to views: "green",
// "red", "blue", "orange", "gray"; an invalid colour for any other name (the
// view's secondary colour).
QColor standardColor(const QString& name);

// A run's start in the user's locale and time zone: abbreviated month, day,
// year, hour (with AM/PM where the locale uses it), minutes and seconds, as
// the locale orders and punctuates them.
QString runStartText(const QDateTime& start);

// "Failed — <start text>": the detail pane's header and the first line of a
// copied log.
QString runHeaderText(const ExecutionRun& run);

// Whether another flow started the run: a node record's annotation holds
// "_runBy:subflow".
bool isSubflowRun(const ExecutionRun& run);
