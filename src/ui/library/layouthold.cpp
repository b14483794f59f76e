#include "ui/library/layouthold.h"

#include <QEvent>
#include <QWindow>

LayoutHold::LayoutHold(UiClock clock, QObject* parent) : QObject(parent), m_clock(std::move(clock)) { }

LayoutHold::~LayoutHold()
{
    m_clock.scheduler->cancel(m_idleTimer);
    if (m_window)
        m_window->removeEventFilter(this);
}

void LayoutHold::watchWindow(QWindow* window)
{
    if (window == m_window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (window)
        window->installEventFilter(this);
}

bool LayoutHold::eventFilter(QObject* watched, QEvent* event)
{
    // Every pointer move over the window reaches its window object first,
    // whichever widget (if any) is told of it.
    if (watched == m_window) {
        if (event->type() == QEvent::MouseMove)
            pointerMoved();
        else if (event->type() == QEvent::Leave)
            pointerLeftWindow();
    }
    return false;
}

void LayoutHold::setPointerOver(bool over)
{
    m_over = over;
    update();
}

void LayoutHold::pointerMoved()
{
    m_movedAt = m_clock.now();
    if (m_reaching)
        return;
    // One timer for a whole reach, not one per move: it looks again when it
    // fires.
    m_reaching = true;
    m_clock.scheduler->schedule(m_idleTimer, kIdleLand, [this] { checkIdle(); });
    update();
}

void LayoutHold::checkIdle()
{
    // Within a millisecond counts as rested: a timer may wake a hair early.
    const double left = m_movedAt + kIdleLand - m_clock.now();
    if (left > 0.001) {
        m_clock.scheduler->schedule(m_idleTimer, left, [this] { checkIdle(); });
        return;
    }
    stopReaching();
}

void LayoutHold::stopReaching()
{
    if (!m_reaching)
        return;
    m_reaching = false;
    m_clock.scheduler->cancel(m_idleTimer);
    update();
}

void LayoutHold::pointerLeftWindow()
{
    m_over = false;
    // A press whose release went elsewhere (a window that took it) stays
    // held until the release or the drag's end says so.
    stopReaching();
    update();
}

void LayoutHold::setPressed(bool pressed)
{
    m_pressed = pressed;
    update();
}

void LayoutHold::setDragging(bool dragging)
{
    m_dragging = dragging;
    update();
}

void LayoutHold::forget()
{
    m_pressed = false;
    m_dragging = false;
    m_over = false;
    stopReaching();
    update();
}

void LayoutHold::update()
{
    const bool holding = m_pressed || m_dragging || m_over || m_reaching;
    if (holding == m_holding)
        return;
    m_holding = holding;
    emit holdingChanged(holding);
}
