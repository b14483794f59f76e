#include "ui/runs-model/runsparkline.h"

#include <algorithm>

RunSparkline::RunSparkline(const QList<RunStatusSample>& samples, int limit)
{
    const qsizetype taken = std::clamp<qsizetype>(limit, 0, samples.size());
    bars.reserve(taken);
    for (qsizetype i = taken - 1; i >= 0; --i) {
        const QString& status = samples[i].status;
        bars.append(status == u"completed" ? Bar::Success : status == u"failed" ? Bar::Failure : Bar::Neutral);
    }
}
