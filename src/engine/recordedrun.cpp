#include "engine/recordedrun.h"

#include "model/uuidtext.h"

#include <QSet>

#include <mutex>

namespace RecordedRun {

namespace {

// The ids handed out and not taken yet. An event that never reaches its
// run leaves its id here; ids are few bytes, and such events rare.
struct Outstanding {
    std::mutex mutex;
    QSet<QUuid> ids;
};

Outstanding& outstanding()
{
    static Outstanding instance;
    return instance;
}

}  // namespace

Payload carrying(Payload payload, const QUuid& runID)
{
    {
        Outstanding& handed = outstanding();
        std::lock_guard lock(handed.mutex);
        handed.ids.insert(runID);
    }
    payload.data.insert(payloadKey, PayloadValue::string(uuidText(runID)));
    return payload;
}

std::optional<QUuid> take(Payload& payload)
{
    if (!payload.data.contains(payloadKey))
        return std::nullopt;
    const std::optional<QString> text = payload.data.take(payloadKey).stringValue();
    const QUuid id = text ? QUuid::fromString(*text) : QUuid();
    Outstanding& handed = outstanding();
    std::lock_guard lock(handed.mutex);
    if (id.isNull() || !handed.ids.remove(id))
        return std::nullopt;
    return id;
}

}  // namespace RecordedRun
