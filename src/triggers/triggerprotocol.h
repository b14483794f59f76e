#pragma once

#include "engine/executionrun.h"
#include "model/payload.h"
#include "platform/mainthreadcall.h"

#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

class RunRecordWriter;

// An event a trigger has accepted, ready to be stored as a run before its
// sender hears that it was taken. Nothing is written when it is made: the
// trigger hands `record` to `writer` and answers from that write's outcome.
struct AcceptedEvent {
    // The run as stored: running, with the event on its trigger node's record.
    ExecutionRun record;
    // What the trigger fires once the record is stored: the event's payload
    // carrying the record's id, so the run takes that row.
    Payload event;
    // Stores the record off the main thread.
    RunRecordWriter* writer = nullptr;
    // Told on the main thread how the write went: nothing once stored, else
    // why not.
    std::function<void(const std::optional<QString>& problem)> settled;
};

// What every trigger object offers: a fired callback, start and stop. A
// trigger calls onFired on the main thread with the payload of one event.
class TriggerProtocol {
public:
    using FiredCallback = std::function<void(const Payload& payload)>;
    // Makes the record an event is stored as before its sender is told it
    // was accepted, or says why it cannot be (the sender must then hear that
    // it was not taken).
    using AcceptCallback = std::function<std::expected<AcceptedEvent, QString>(const Payload& payload)>;

    virtual ~TriggerProtocol() = default;

    FiredCallback onFired;
    // Set by whoever arms the trigger; a trigger that answers its sender
    // (a webhook) calls it on the main thread, has the record stored and
    // answers once the write has ended.
    AcceptCallback onAccepted;

    virtual void start() = 0;
    virtual void stop() = 0;

protected:
    void fire(const Payload& payload) const
    {
        if (onFired)
            onFired(payload);
    }

    // Fires on the main thread, after the caller has returned (and from any
    // thread); `alive` is the trigger's liveness token, so an event that
    // arrives after the trigger is gone is dropped. The event waits in the
    // application's main-thread queue, which a quit runs to the end, so an
    // event a server has accepted is not lost with the event loop.
    template <typename Trigger>
    static void fireQueued(const std::weak_ptr<Trigger*>& alive, const Payload& payload)
    {
        postToMainThread([alive, payload] {
            if (const auto self = alive.lock())
                static_cast<const TriggerProtocol*>(*self)->fire(payload);
        });
    }

    // Fires on the main thread, after the caller has returned, an event the
    // trigger has already accepted (a request answered 200): it goes to
    // `fired`, the callback the trigger had when it accepted the event, even
    // when the trigger has been stopped or destroyed meanwhile (an edit of the
    // flow that restarted it), so an accepted event is never dropped on its
    // way to a run. Like fireQueued it waits in the main-thread queue, which a
    // quit runs to the end.
    static void fireAcceptedQueued(const FiredCallback& fired, const Payload& payload)
    {
        postToMainThread([fired, payload] {
            if (fired)
                fired(payload);
        });
    }
};
