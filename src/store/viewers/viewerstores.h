#pragma once

#include "platform/required.h"

#include <QString>
#include <QUuid>

#include <optional>

class FileLogStore;
class LogViewerStore;
class TimeSeriesStore;

// The three stores behind the viewer cards, which the editor and its canvas
// read and clear together. The viewer nodes' executors fill them from run
// threads, so the application's root hands the process's own stores down;
// tests may hand their own. Main thread only.
struct ViewerStores {
    Required<LogViewerStore> logs;
    Required<FileLogStore> fileLogs;
    Required<TimeSeriesStore> timeSeries;

    // What a viewer card's copy pill copies: the log viewer's text, else the
    // file log's, else the time series as CSV; nothing when it shows nothing.
    std::optional<QString> text(const QUuid& nodeID) const;
    // Forgets what the node's card showed, in every store.
    void remove(const QUuid& nodeID) const;
};
