#pragma once

#include "ui/common/uiclock.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QUuid>
#include <QWidget>

#include <optional>
#include <utility>

class HomeViewModel;
class QWindow;

// A long list of the library (the card grid, the table) laid out whole, whose
// widgets exist only near the part the scroll area shows. Changes are
// gathered and laid out once per turn of the event loop; a scroll only
// places widgets.
//
// Nothing moves under the pointer: while it is over the list, while the
// pointer moves anywhere over the list's window (and until it has rested
// there for kReachSettle seconds: the user may be reaching for a card they
// looked at), while a press made on the list is held, and while a flow of
// the library is dragged, what runs change (a flow starting or stopping,
// joining or leaving "Running now", run and failure figures that sort and
// filter) is not laid out; the list shows it in place where it can
// (refreshInPlace) and lays out once all of these are over or the list is
// hidden. A drag counts on its own: the window system may tell the list that
// the pointer left when the drag takes it. The user's own changes (flows
// added, removed, edited, filters and sort) lay out at once.
//
// A list hidden in a shown window (the other view mode, the library behind
// an open editor) lays out nothing for what runs change while hidden: it is
// laid out once, as it is shown again. A stream of runs of many flows would
// otherwise lay out every hidden list on each start and end. The user's own
// changes lay out a hidden list too: a removed flow's widgets go with it.
class NearViewList : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;
    ~NearViewList() override;

    // How long the pointer rests over the window before what runs changed
    // is laid out: a hand reaching for a card pauses less than this.
    static constexpr double kReachSettle = 1.0;

    // The part of the list the scroll area shows; widgets are made near it.
    void setVisibleArea(const QRect& area);
    // Lays out now instead of on the next turn of the event loop.
    void relayoutNow();
    void scheduleRelayout();
    int layoutCount() const { return m_layouts; }
    bool isPointerOver() const { return m_pointerOver; }
    // Whether layouts asked for by runs wait (see above).
    bool isHoldingLayout() const { return m_holding; }
    // Whether a layout waits for the list to be shown again (see above).
    bool isLayoutWaitingForShow() const { return m_relayoutWhenShown; }

    // Where each listed flow is, in list coordinates, in list order (a flow
    // may be listed twice); the screen keeps the user's place by them.
    virtual QList<std::pair<QUuid, QRect>> flowPlaces() const = 0;

signals:
    // Around each layout: the screen notes the flow at the top of its view
    // before and scrolls it back to where it was after.
    void aboutToLayOut();
    void laidOut();

protected:
    virtual void layOut() = 0;
    virtual void placeWidgets() = 0;
    // What runs changed while the pointer holds the layout: shown where it
    // is, moving nothing. Nothing by default (the cards follow their flows).
    virtual void refreshInPlace() { }

    // Lays out again when the model's flows, folders, filters, sort or run
    // figures change, a run starts or ends, or a flow joins or leaves
    // "Running now". `clock` times the pointer's rest.
    void relayoutOnChangesOf(HomeViewModel& model, UiClock clock);
    // A layout asked for by runs: held while the pointer is over the list.
    void scheduleRunRelayout();
    std::optional<QRect> visibleArea() const { return m_visible; }
    // The visible area (the whole list until the scroll area tells one)
    // grown by `margin` above and below, so a short scroll finds widgets made.
    QRect nearArea(int margin) const;

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // Each widget of the list (its cards, its rows) is watched for presses.
    void childEvent(QChildEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setPointerOver(bool over);
    // The pointer moved over the list's window.
    void pointerMoved();
    // Lets go once the pointer has rested kReachSettle seconds.
    void checkReachSettled();
    void stopReaching();
    // Holds or lets go as the pointer, a press or a drag asks.
    void updateHold();

    HomeViewModel* m_model = nullptr;
    std::optional<UiClock> m_clock;
    // The window whose pointer moves are watched, and when the last came.
    QPointer<QWindow> m_watchedWindow;
    double m_pointerMovedAt = 0;
    bool m_reaching = false;
    const QUuid m_reachTimer = QUuid::createUuid();
    std::optional<QRect> m_visible;
    bool m_relayoutPending = false;
    bool m_pointerOver = false;
    bool m_pressHeld = false;
    bool m_dragging = false;
    bool m_holding = false;
    bool m_relayoutHeld = false;
    bool m_relayoutWhenShown = false;
    int m_layouts = 0;
};
