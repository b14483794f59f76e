#pragma once

#include "store/executionrunsummary.h"

#include <QList>

// The outcomes of a flow's newest runs as bars, oldest first: completed a
// success, failed a failure, anything else neutral.
struct RunSparkline {
    enum class Bar { Success, Failure, Neutral };

    QList<Bar> bars;

    RunSparkline() = default;
    // `samples` newest first, as the store delivers them; the newest `limit`.
    RunSparkline(const QList<RunStatusSample>& samples, int limit);

    bool operator==(const RunSparkline&) const = default;
};
