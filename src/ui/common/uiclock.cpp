#include "ui/common/uiclock.h"

#include <QElapsedTimer>

UiClock UiClock::system()
{
    static QElapsedTimer* timer = [] {
        auto* t = new QElapsedTimer;
        t->start();
        return t;
    }();
    static QtTimeoutScheduler* scheduler = new QtTimeoutScheduler;
    return UiClock{[] { return timer->nsecsElapsed() / 1e9; }, scheduler};
}
