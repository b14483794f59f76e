#pragma once

#include <QEvent>
#include <QObject>

// Tells whether Qt is still delivering a pointer move to the window it is
// installed on: the window's whole handling of it, the enter and leave
// events it sends included. A widget freed while `delivering` is one Qt may
// still read once the handler that freed it returns.
struct MoveDelivery : QObject {
    bool delivering = false;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::MouseMove || delivering)
            return false;
        delivering = true;
        watched->event(event);
        delivering = false;
        return true;
    }
};
