#pragma once

#include "engine/executionrun.h"

#include <QDateTime>
#include <QFont>
#include <QPalette>
#include <QRect>
#include <QSize>

class QPainter;

// One row of a run list, painted: the status dot, the start text with a
// "Subflow" badge when another flow started the run, the status word in its
// colour below, and how long ago the run started at the trailing edge; the
// selected row is tinted with the accent. Painting reads only the run, so a
// list of a thousand runs costs only its visible rows.
struct RunListRow {
    const ExecutionRun& run;
    bool isSelected = false;
    // The list's keyboard focus stands on this row: a ring inside it.
    bool hasFocus = false;

    static constexpr int kHeight = 50;

    static QSize sizeHint() { return QSize(200, kHeight); }
    // `now` places the relative start ("5s ago").
    void paint(QPainter& painter, const QRect& rect, const QPalette& palette, const QDateTime& now) const;
    // The label's refresh period for this run at `now`.
    double refreshPeriod(const QDateTime& now) const;
};
