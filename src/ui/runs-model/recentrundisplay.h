#pragma once

#include "store/executionrunsummary.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

// One entry of the sidebar's recent runs: a stored run summary reduced to its
// title, status glyph and colour name, and start, with the ids that open it.
struct RecentRunDisplay {
    QUuid id;
    QUuid workflowID;
    QString title;
    QString glyph;            // a symbol name
    QString glyphColorName;   // "green", "red", "blue", "orange" or "gray"
    QDateTime startTime;

    // The summary's flow name when it has one (even empty), else the
    // fallback, else "Unknown Flow".
    RecentRunDisplay(const ExecutionRunSummary& summary, const std::optional<QString>& fallbackTitle);

    // By the stored status word, compared exactly; any other text gives
    // "circle.fill" and "gray". Running is blue here.
    static QString glyphFor(const QString& status);
    static QString glyphColorNameFor(const QString& status);

    bool operator==(const RecentRunDisplay&) const = default;
};
