#pragma once

#include "ui/common/uiclock.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

class QWindow;

// When what runs change (a flow starting or stopping, joining or leaving
// "Running now", figures that sort) may move a list's items: never while the
// user may be reaching for one. One per list; the list tells it where the
// pointer is and what the button does, and lays out what waited when it lets
// go (holdingChanged(false)).
//
// It holds:
// - while a press made on the list is held, or a flow of the library is
//   dragged: a click, a drop or a menu acts on what was shown at the press;
// - while the pointer is over the list: the item under it never moves;
// - while the pointer is in the list's window and has moved within the last
//   kIdleLand seconds: an eye that has just looked at an item and the hand
//   on its way to it find it where it was seen.
// It lets go as soon as none of these holds: the pointer left the window (or
// the list, for a pointer that rests elsewhere long enough), has rested
// elsewhere in the window long enough that no click is under way, or the
// list is hidden (forget()).
//
// A list whose items may move under a resting pointer (the sidebar's rows
// under its "Running now") reports no "over" and so lands after a rest too:
// it slides what moves, so the eye can follow.
class LayoutHold final : public QObject {
    Q_OBJECT
public:
    // Longer than a look and the reach that follows it (about a second).
    static constexpr double kIdleLand = 3.0;

    explicit LayoutHold(UiClock clock, QObject* parent = nullptr);
    ~LayoutHold() override;

    // The window whose pointer moves and leaving count (the list's, once it
    // is shown in one); none stops watching.
    void watchWindow(QWindow* window);

    void setPointerOver(bool over);
    // The pointer moved anywhere over the watched window.
    void pointerMoved();
    // The pointer left the watched window (or the window system took it).
    void pointerLeftWindow();
    void setPressed(bool pressed);
    void setDragging(bool dragging);
    // The list was hidden: nothing it shows is under the pointer.
    void forget();

    bool isHolding() const { return m_holding; }
    bool isPointerOver() const { return m_over; }
    bool isPressed() const { return m_pressed; }
    // The pointer is in the window and moved within kIdleLand seconds.
    bool isReaching() const { return m_reaching; }

signals:
    void holdingChanged(bool holding);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void checkIdle();
    void stopReaching();
    void update();

    UiClock m_clock;
    QPointer<QWindow> m_window;
    const QUuid m_idleTimer = QUuid::createUuid();
    double m_movedAt = 0;
    bool m_reaching = false;
    bool m_over = false;
    bool m_pressed = false;
    bool m_dragging = false;
    bool m_holding = false;
};
