#pragma once

#include "model/payload.h"
#include "platform/mainthreadcall.h"

#include <functional>
#include <memory>

// What every trigger object offers: a fired callback, start and stop. A
// trigger calls onFired on the main thread with the payload of one event.
class TriggerProtocol {
public:
    using FiredCallback = std::function<void(const Payload& payload)>;

    virtual ~TriggerProtocol() = default;

    FiredCallback onFired;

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
