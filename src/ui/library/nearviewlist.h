#pragma once

#include "ui/common/uiclock.h"
#include "ui/library/layouthold.h"

#include <QList>
#include <QPointer>
#include <QRect>
#include <QUuid>
#include <QWidget>

#include <optional>
#include <utility>

class HomeViewModel;

// A long list of the library (the card grid, the table) laid out whole, whose
// widgets exist only near the part the scroll area shows. Changes are
// gathered and laid out once per turn of the event loop; a scroll only
// places widgets.
//
// Nothing moves under the pointer: what runs change (a flow starting or
// stopping, joining or leaving "Running now", run and failure figures that
// sort and filter) waits while the list's LayoutHold holds (the pointer over
// the list, or moving over its window until it has rested long enough; a
// press made on the list held; a flow of the library dragged). The list
// shows it in place where it can (refreshInPlace) and lays out once the hold
// lets go or the list is hidden. A drag counts on its own: the window system
// may tell the list that the pointer left when the drag takes it. The user's
// own changes (flows added, removed, edited, filters and sort) lay out at
// once.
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

    // The part of the list the scroll area shows; widgets are made near it.
    void setVisibleArea(const QRect& area);
    // Lays out now instead of on the next turn of the event loop.
    void relayoutNow();
    void scheduleRelayout();
    int layoutCount() const { return m_layouts; }
    bool isPointerOver() const { return m_hold && m_hold->isPointerOver(); }
    // Whether layouts asked for by runs wait (see above).
    bool isHoldingLayout() const { return m_hold && m_hold->isHolding(); }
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
    // "Running now". `clock` times the pointer's rest (LayoutHold).
    void relayoutOnChangesOf(HomeViewModel& model, UiClock clock);
    // A layout asked for by runs: held while the pointer is over the list.
    void scheduleRunRelayout();
    std::optional<QRect> visibleArea() const { return m_visible; }
    // Within layOut(): the layout takes in what runs changed (a flow that
    // started or stopped, figures that sort), not only the user's changes.
    bool laysOutRunChanges() const { return m_runChangesLaidOut; }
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
    // What the hold says as it changes: the model's "Running now" waits with
    // it, and what waited is laid out when it lets go.
    void holdChanged(bool holding);

    HomeViewModel* m_model = nullptr;
    LayoutHold* m_hold = nullptr;
    std::optional<QRect> m_visible;
    bool m_relayoutPending = false;
    bool m_relayoutHeld = false;
    bool m_relayoutWhenShown = false;
    bool m_runChangesPending = false;
    bool m_runChangesLaidOut = false;
    int m_layouts = 0;
};
