#pragma once

#include "platform/optionalservice.h"
#include "platform/required.h"
#include "ui/menubar/menubarpopoverview.h"

#include <QIcon>
#include <QImage>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QScreen;
class QAction;
class QMenu;
class RunRegistry;
class TrayIcon;
class ColorSchemeProvider;

// The status item: the flat logo mark in the desktop's tray, in one colour
// while nothing runs and in its colours while runs are in progress. A primary
// click opens the popover (a fresh view and model each time) near the item,
// or closes it; the item's menu shows the window, opens the settings and
// quits, for desktops that only show menus for tray items.
class StatusItemController : public QObject {
    Q_OBJECT
public:
    // The commands that need the application. Each is optional by design:
    // without it its menu entry (or the popover's button) does nothing.
    struct Actions {
        OptionalCall<void()> showWindow;
        OptionalCall<void()> quit;
    };

    struct Dependencies {
        // The item shows in colour while any of these runs goes.
        Required<RunRegistry> runs;
        // The item's ink at rest follows the desktop's light or dark scheme.
        Required<ColorSchemeProvider> scheme;
        // Where "Settings…" is posted.
        Required<NotificationCenter> notifications;
        // Seconds on a monotonic scale (the root's monotonic clock, a test's
        // manual one): a click this soon after the popover closed is the
        // click that closed it.
        RequiredCall<double()> now;
        // Makes the popover's content with the commands it is handed.
        // Optional by design: without it a primary click shows the window.
        OptionalCall<MenuBarPopoverView*(const MenuBarPopoverView::Actions&)> makePopover;
        // False under Wayland, where the compositor places the popover: it
        // is then a tool window that closes when it loses the focus.
        bool clientPlacement = true;
    };

    StatusItemController(std::unique_ptr<TrayIcon> tray, Dependencies dependencies, Actions actions,
                         QObject* parent = nullptr);
    ~StatusItemController() override;

    // False while the desktop has no tray: no item is shown then. Follows
    // the tray as it comes and goes (shownChanged).
    bool isShown() const { return m_shown; }
    bool showsRunning() const { return m_showsRunning; }
    TrayIcon& tray() const { return *m_tray; }
    QMenu* menu() const { return m_menu.get(); }

    // Opens the popover when closed, closes it when open. A click on the item
    // that closed the popup on its way (Qt closes a popup on the outside press
    // before the tray reports the click) does not open it again.
    void togglePopover();
    bool isPopoverShown() const { return m_popover && m_popover->isVisible(); }
    MenuBarPopoverView* popover() const { return m_popover.data(); }
    // The commands handed to each popover.
    MenuBarPopoverView::Actions popoverActions();

    // Where a popup of `size` goes for an item at `anchor`: centred under it,
    // or above it when the item sits in the lower half (a bottom panel),
    // kept 6 px inside the available area on both sides.
    static QPoint popupPosition(const QRect& anchor, const QSize& size, const QRect& available);

    // The item's picture: the flat mark, `running` in colour, otherwise in
    // the desktop's text colour (light on a dark desktop).
    static QImage statusImage(bool running, bool darkDesktop, int pixelHeight);

signals:
    void shownChanged(bool shown);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void followTray();
    void refresh();
    void openPopover();
    void placePopover();
    // The screen the item (and so the popover) is on, if any.
    QScreen* popoverScreen() const;
    void closePopoverThen(const std::function<void()>& command);

    std::unique_ptr<TrayIcon> m_tray;
    Dependencies m_deps;
    Actions m_actions;
    std::unique_ptr<QMenu> m_menu;
    QPointer<MenuBarPopoverView> m_popover;
    // The same window as a plain widget, for the event filter: it sees the
    // popover's Hide while the popover is being destroyed, when reading it
    // through its own type would be a cast to a type it no longer has.
    QPointer<QWidget> m_popoverWindow;
    std::optional<double> m_closedAt;
    QRect m_anchor;
    bool m_shown = false;
    // Whether the item was ever put in a tray (and is asked for since).
    bool m_placed = false;
    bool m_showsRunning = false;
    // The item's images, by running (1) and dark desktop (2).
    std::array<QIcon, 4> m_icons;
};
