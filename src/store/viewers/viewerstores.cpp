#include "store/viewers/viewerstores.h"

#include "store/viewers/filelogstore.h"
#include "store/viewers/logviewerstore.h"
#include "store/viewers/timeseriesstore.h"

std::optional<QString> ViewerStores::text(const QUuid& nodeID) const
{
    std::optional<QString> text = logs->text(nodeID);
    if (!text)
        text = fileLogs->text(nodeID);
    if (!text)
        text = timeSeries->csv(nodeID);
    return text;
}

void ViewerStores::remove(const QUuid& nodeID) const
{
    logs->removePayload(nodeID);
    fileLogs->entries.remove(nodeID);
    timeSeries->remove(nodeID);
}
