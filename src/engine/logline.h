#pragma once

#include <QColor>
#include <QString>

// One line of a run's live log. Executors hand it to the run context's log
// handler; the engine only passes it on.
struct LogLine {
    enum class LogLevel { Info, Success, Error, Dim };

    QString timestamp;
    QString tag;
    QColor tagColor;
    LogLevel level = LogLevel::Info;
    QString text;

    bool operator==(const LogLine&) const = default;
};
