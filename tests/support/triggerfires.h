#pragma once

#include "triggers/triggerprotocol.h"

#include <QList>

// Keeps every payload a trigger fires, in order.
struct Fires {
    QList<Payload> payloads;
    void attach(TriggerProtocol& trigger)
    {
        trigger.onFired = [this](const Payload& payload) { payloads << payload; };
    }
};
