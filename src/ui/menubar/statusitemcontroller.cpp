#include "ui/menubar/statusitemcontroller.h"

#include "engine/runregistry.h"
#include "platform/colorschemeprovider.h"
#include "platform/notificationcenter.h"
#include "ui/common/logomark.h"
#include "ui/menubar/trayicon.h"

#include <QEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

namespace {

// A press outside the popup closes it just before the tray reports the same
// click as an activation; an activation this soon after a close is that click.
constexpr double reopenGuardSeconds = 0.35;

}  // namespace

StatusItemController::StatusItemController(std::unique_ptr<TrayIcon> tray, Dependencies dependencies, Actions actions,
                                           QObject* parent)
    : QObject(parent), m_tray(std::move(tray)), m_deps(std::move(dependencies)), m_actions(std::move(actions)),
      m_menu(std::make_unique<QMenu>())
{
    QAction* show = m_menu->addAction(QStringLiteral("Show Ferrowisps"));
    connect(show, &QAction::triggered, this, [this] {
        if (m_actions.showWindow)
            m_actions.showWindow();
    });
    QAction* settings = m_menu->addAction(QStringLiteral("Settings…"));
    connect(settings, &QAction::triggered, this,
            [this] { m_deps.notifications->post(Notifications::openSettings); });
    m_menu->addSeparator();
    QAction* quit = m_menu->addAction(QStringLiteral("Quit Ferrowisps"));
    connect(quit, &QAction::triggered, this, [this] {
        if (m_actions.quit)
            m_actions.quit();
    });

    connect(m_tray.get(), &TrayIcon::activated, this, [this] {
        if (m_deps.makePopover)
            togglePopover();
        else if (m_actions.showWindow)
            m_actions.showWindow();
    });
    // Every step of every run changes the registry; the item shows only
    // whether anything runs, and draws its six images when that flips.
    connect(m_deps.runs.get(), &RunRegistry::activeRunsChanged, this, [this] {
        if (m_deps.runs->activeRuns().isEmpty() == m_showsRunning)
            refresh();
    });
    connect(m_deps.scheme.get(), &ColorSchemeProvider::colorSchemeChanged, this, &StatusItemController::refresh);

    // A tray that starts after the application (a panel at login) or comes
    // back (a restarted panel) shows the item from then on.
    connect(m_tray.get(), &TrayIcon::availabilityChanged, this, &StatusItemController::followTray);
    followTray();
}

StatusItemController::~StatusItemController()
{
    delete m_popover.data();
    if (m_placed)
        m_tray->setVisible(false);
}

void StatusItemController::followTray()
{
    const bool available = m_tray->isAvailable();
    if (available == m_shown)
        return;
    m_shown = available;
    if (m_shown) {
        const bool first = !m_placed;
        if (first) {
            m_tray->setContextMenu(m_menu.get());
            m_tray->setToolTip(QStringLiteral("Ferrowisps"));
        }
        refresh();
        // Once placed the item stays asked for: the platform docks it again
        // in a tray that goes and comes back.
        if (first) {
            m_placed = true;
            m_tray->setVisible(true);
        }
    }
    emit shownChanged(m_shown);
}

QImage StatusItemController::statusImage(bool running, bool darkDesktop, int pixelHeight)
{
    // The mark, 64 units wide, centred in a square the height of the tray.
    const double scale = pixelHeight * 0.72 / LogoMark::boxWidth;
    QImage image(pixelHeight, pixelHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.translate((pixelHeight - LogoMark::boxWidth * scale) / 2.0,
                      (pixelHeight - LogoMark::boxHeight * scale) / 2.0);
    const QColor ink = darkDesktop ? QColor(0xf2, 0xf2, 0xf5) : QColor(0x1d, 0x1d, 0x1f);
    if (running)
        LogoMark::drawColoredFlat(painter, scale, darkDesktop ? QColor(0xb4, 0xbe, 0xcc) : QColor(0x71, 0x7f, 0x93));
    else {
        // One colour: the flat mark's black shapes, tinted to the desktop's ink.
        LogoMark::drawFlat(painter, scale);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.resetTransform();
        painter.fillRect(image.rect(), ink);
    }
    return image;
}

void StatusItemController::refresh()
{
    m_showsRunning = !m_deps.runs->activeRuns().isEmpty();
    // Whether a tray is there is what followTray last heard: asking the
    // platform is a round trip to the display server, and this runs each
    // time runs start or stop.
    if (!m_shown)
        return;
    // Drawn once for each look: a stream of short runs flips the item as
    // often as runs start and end.
    const bool dark = m_deps.scheme->isDark();
    QIcon& icon = m_icons[int(m_showsRunning) + 2 * int(dark)];
    if (icon.isNull())
        for (int size : {16, 22, 24, 32, 44, 64})
            icon.addPixmap(QPixmap::fromImage(statusImage(m_showsRunning, dark, size)));
    m_tray->setIcon(icon);
    m_tray->setToolTip(m_showsRunning ? QStringLiteral("Ferrowisps — running") : QStringLiteral("Ferrowisps"));
}

QPoint StatusItemController::popupPosition(const QRect& anchor, const QSize& size, const QRect& available)
{
    constexpr int edge = 6;
    constexpr int gap = 4;
    int x = anchor.left() + anchor.width() / 2 - size.width() / 2;
    x = std::max(x, available.left() + edge);
    x = std::min(x, available.left() + available.width() - size.width() - edge);
    const bool bottomPanel = anchor.top() + anchor.height() / 2 > available.top() + available.height() / 2;
    int y = bottomPanel ? anchor.top() - gap - size.height() : anchor.top() + anchor.height() + gap;
    y = std::min(y, available.top() + available.height() - size.height());
    y = std::max(y, available.top());
    return {x, y};
}

MenuBarPopoverView::Actions StatusItemController::popoverActions()
{
    QPointer<StatusItemController> self(this);
    MenuBarPopoverView::Actions actions;
    actions.openApp = [self] {
        if (self)
            self->closePopoverThen(self->m_actions.showWindow);
    };
    actions.openSettings = [self] {
        if (!self)
            return;
        // The root's centre outlives this controller, which may be gone
        // when the timer fires.
        NotificationCenter& center = *self->m_deps.notifications;
        self->closePopoverThen([self, &center] {
            if (self && self->m_actions.showWindow)
                self->m_actions.showWindow();
            QTimer::singleShot(0, [&center] { center.post(Notifications::openSettings); });
        });
    };
    return actions;
}

void StatusItemController::closePopoverThen(const std::function<void()>& command)
{
    if (m_popover)
        m_popover->close();
    if (command)
        command();
}

void StatusItemController::togglePopover()
{
    if (!m_deps.makePopover)
        return;
    if (isPopoverShown()) {
        m_popover->close();
        return;
    }
    if (m_closedAt && m_deps.now() - *m_closedAt < reopenGuardSeconds) {
        m_closedAt.reset();
        return;
    }
    openPopover();
}

void StatusItemController::openPopover()
{
    delete m_popover.data();
    MenuBarPopoverView* view = m_deps.makePopover(popoverActions());
    if (!view)
        return;
    m_popover = view;
    m_popoverWindow = view;
    // Wayland gives a popup no place without a parent window, and the tray
    // item is none: a frameless tool window that the compositor places and
    // that closes when it loses the focus stands in for it.
    if (!m_deps.clientPlacement)
        view->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->installEventFilter(this);
    m_anchor = m_tray->geometry();
    if (!m_anchor.isValid() || m_anchor.isEmpty())
        m_anchor = QRect(m_tray->activationPoint(), QSize(1, 1));
    connect(view, &MenuBarPopoverView::contentResized, this, &StatusItemController::placePopover);
    // No taller than the screen's free area: the list scrolls instead, and
    // the footer stays on the screen.
    if (QScreen* screen = popoverScreen())
        view->setHeightLimit(screen->availableGeometry().height());
    view->adjustSize();
    placePopover();
    view->show();
    view->activateWindow();
    view->load();
}

QScreen* StatusItemController::popoverScreen() const
{
    QScreen* screen = QGuiApplication::screenAt(m_anchor.center());
    return screen ? screen : QGuiApplication::primaryScreen();
}

void StatusItemController::placePopover()
{
    if (!m_popover || !m_deps.clientPlacement)
        return;
    if (QScreen* screen = popoverScreen())
        m_popover->move(popupPosition(m_anchor, m_popover->size(), screen->availableGeometry()));
}

bool StatusItemController::eventFilter(QObject* watched, QEvent* event)
{
    if (QWidget* window = m_popoverWindow.data(); window && watched == window) {
        if (event->type() == QEvent::Hide)
            m_closedAt = m_deps.now();
        else if (event->type() == QEvent::WindowDeactivate && !m_deps.clientPlacement)
            QTimer::singleShot(0, window, &QWidget::close);
    }
    return QObject::eventFilter(watched, event);
}
