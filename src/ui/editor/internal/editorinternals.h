#pragma once

#include "ui/editor/workflowviewmodel.h"

#include <QLoggingCategory>

#include <stop_token>

Q_DECLARE_LOGGING_CATEGORY(lcWorkflowViewModel)

// One run started by the model: the ids it is known by, its own stop
// source, and the generation that tells its late reports from those of a
// run started after it.
struct WorkflowViewModel::LiveRun {
    quint64 generation = 0;
    QUuid runID;          // the engine's run id, also the placeholder's id
    QUuid registryID;     // its entry in the run registry
    std::stop_source stop;
    std::optional<QUuid> triggerNodeID;
    Payload payload;
    std::function<void(std::optional<ExecutionRun>)> done;
};

struct WorkflowViewModel::SaveOutcome {
    std::optional<QString> saveError;
    std::optional<QString> countError;
    std::optional<qint64> count;
};

struct WorkflowViewModel::HistoryPage {
    std::optional<QList<ExecutionRun>> runs;
    std::optional<qint64> count;
    QString runsError;
    QString countError;
};

namespace EditorTypes {
inline const QString timer = QStringLiteral("utility.timer");
inline const QString delay = QStringLiteral("action.delay");
inline const QString keepAwake = QStringLiteral("action.keep_awake");
inline const QString logViewer = QStringLiteral("utility.log_viewer");
inline const QString fileLogViewer = QStringLiteral("utility.file_log_viewer");
inline const QString timeSeriesViewer = QStringLiteral("utility.time_series_viewer");
}  // namespace EditorTypes

