#include "ui/menubar/statusitemcontroller.h"

#include "engine/runregistry.h"
#include "platform/colorschemeprovider.h"
#include "platform/notificationcenter.h"
#include "ui/common/logomark.h"
#include "ui/menubar/trayicon.h"

#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

StatusItemController::StatusItemController(std::unique_ptr<TrayIcon> tray, RunRegistry& runs,
                                           ColorSchemeProvider& scheme, Actions actions, QObject* parent)
    : QObject(parent), m_tray(std::move(tray)), m_runs(runs), m_scheme(scheme), m_actions(std::move(actions)),
      m_menu(std::make_unique<QMenu>())
{
    QAction* show = m_menu->addAction(QStringLiteral("Show Ferrowisps"));
    connect(show, &QAction::triggered, this, [this] {
        if (m_actions.showWindow)
            m_actions.showWindow();
    });
    QAction* settings = m_menu->addAction(QStringLiteral("Settings…"));
    connect(settings, &QAction::triggered, this,
            [] { NotificationCenter::defaultCenter().post(Notifications::openSettings); });
    m_menu->addSeparator();
    QAction* quit = m_menu->addAction(QStringLiteral("Quit Ferrowisps"));
    connect(quit, &QAction::triggered, this, [this] {
        if (m_actions.quit)
            m_actions.quit();
    });

    connect(m_tray.get(), &TrayIcon::activated, this, [this] {
        if (m_actions.showWindow)
            m_actions.showWindow();
    });
    connect(&m_runs, &RunRegistry::activeRunsChanged, this, &StatusItemController::refresh);
    connect(&m_scheme, &ColorSchemeProvider::colorSchemeChanged, this, &StatusItemController::refresh);

    if (m_tray->isAvailable()) {
        m_tray->setContextMenu(m_menu.get());
        m_tray->setToolTip(QStringLiteral("Ferrowisps"));
        refresh();
        m_tray->setVisible(true);
        m_shown = true;
    }
}

StatusItemController::~StatusItemController()
{
    if (m_shown)
        m_tray->setVisible(false);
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
    m_showsRunning = !m_runs.activeRuns().isEmpty();
    if (!m_tray->isAvailable())
        return;
    QIcon icon;
    for (int size : {16, 22, 24, 32, 44, 64})
        icon.addPixmap(QPixmap::fromImage(statusImage(m_showsRunning, m_scheme.isDark(), size)));
    m_tray->setIcon(icon);
    m_tray->setToolTip(m_showsRunning ? QStringLiteral("Ferrowisps — running") : QStringLiteral("Ferrowisps"));
}
