#pragma once

#include <QString>

// Texts and times the engine gives a fixed meaning.
namespace EngineConstants {
inline const QString branchMarker = QStringLiteral("__branch:");
inline const QString outletPrefix = QStringLiteral("outlet_");
inline const QString loopOutlet = QStringLiteral("outlet_loop");
inline const QString doneOutlet = QStringLiteral("outlet_done");
constexpr double incomingSeconds = 0.5;       // paced: a node with inputs shows incoming this long
constexpr qint64 minimumRunningMs = 150;      // paced: a node shows running at least this long
constexpr double iterationPauseSeconds = 0.2; // paced: between loop iterations
}
