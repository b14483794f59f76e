#pragma once

#include "model/payload.h"

#include <QCoreApplication>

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

    // Fires from the main thread's event loop, after the caller has returned
    // (and from any thread); `alive` is the trigger's liveness token, so an
    // event that arrives after the trigger is gone is dropped.
    template <typename Trigger>
    static void fireQueued(const std::weak_ptr<Trigger*>& alive, const Payload& payload)
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [alive, payload] {
                if (const auto self = alive.lock())
                    static_cast<const TriggerProtocol*>(*self)->fire(payload);
            },
            Qt::QueuedConnection);
    }
};
