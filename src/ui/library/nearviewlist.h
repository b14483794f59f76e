#pragma once

#include <QRect>
#include <QWidget>

#include <optional>

class HomeViewModel;

// A long list of the library (the card grid, the table) laid out whole, whose
// widgets exist only near the part the scroll area shows. Changes are
// gathered and laid out once per turn of the event loop; a scroll only
// places widgets.
class NearViewList : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // The part of the list the scroll area shows; widgets are made near it.
    void setVisibleArea(const QRect& area);
    // Lays out now instead of on the next turn of the event loop.
    void relayoutNow();
    void scheduleRelayout();
    int layoutCount() const { return m_layouts; }

protected:
    virtual void layOut() = 0;
    virtual void placeWidgets() = 0;

    // Lays out again when the model's flows, folders, filters, sort or run
    // figures change, a run starts or ends, or a flow joins or leaves
    // "Running now".
    void relayoutOnChangesOf(HomeViewModel& model);
    std::optional<QRect> visibleArea() const { return m_visible; }
    // The visible area (the whole list until the scroll area tells one)
    // grown by `margin` above and below, so a short scroll finds widgets made.
    QRect nearArea(int margin) const;

private:
    std::optional<QRect> m_visible;
    bool m_relayoutPending = false;
    int m_layouts = 0;
};
