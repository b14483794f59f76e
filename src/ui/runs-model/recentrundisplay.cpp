#include "ui/runs-model/recentrundisplay.h"

RecentRunDisplay::RecentRunDisplay(const ExecutionRunSummary& summary, const std::optional<QString>& fallbackTitle)
    : id(summary.id),
      workflowID(summary.workflowID),
      title(summary.workflowName ? *summary.workflowName : fallbackTitle.value_or(QStringLiteral("Unknown Flow"))),
      glyph(glyphFor(summary.status)),
      glyphColorName(glyphColorNameFor(summary.status)),
      startTime(summary.startTime)
{
}

QString RecentRunDisplay::glyphFor(const QString& status)
{
    if (status == u"completed")
        return QStringLiteral("checkmark.circle.fill");
    if (status == u"failed")
        return QStringLiteral("xmark.circle.fill");
    if (status == u"running")
        return QStringLiteral("arrow.triangle.2.circlepath");
    if (status == u"cancelled")
        return QStringLiteral("minus.circle.fill");
    return QStringLiteral("circle.fill");
}

QString RecentRunDisplay::glyphColorNameFor(const QString& status)
{
    if (status == u"completed")
        return QStringLiteral("green");
    if (status == u"failed")
        return QStringLiteral("red");
    if (status == u"running")
        return QStringLiteral("blue");
    if (status == u"cancelled")
        return QStringLiteral("orange");
    return QStringLiteral("gray");
}
