#pragma once

#include "model/payload.h"

#include <functional>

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
};
