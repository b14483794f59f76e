#pragma once

#include <QImage>
#include <QObject>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class RunRegistry;
class TrayIcon;
class ColorSchemeProvider;

// The status item: the flat logo mark in the desktop's tray, in one colour
// while nothing runs and in its colours while runs are in progress, with a
// menu to show the window, open the settings and quit.
class StatusItemController : public QObject {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> showWindow;
        std::function<void()> quit;
    };

    StatusItemController(std::unique_ptr<TrayIcon> tray, RunRegistry& runs, ColorSchemeProvider& scheme,
                         Actions actions, QObject* parent = nullptr);
    ~StatusItemController() override;

    // False when the desktop has no tray: no item is shown then.
    bool isShown() const { return m_shown; }
    bool showsRunning() const { return m_showsRunning; }
    TrayIcon& tray() const { return *m_tray; }
    QMenu* menu() const { return m_menu.get(); }

    // The item's picture: the flat mark, `running` in colour, otherwise in
    // the desktop's text colour (light on a dark desktop).
    static QImage statusImage(bool running, bool darkDesktop, int pixelHeight);

private:
    void refresh();

    std::unique_ptr<TrayIcon> m_tray;
    RunRegistry& m_runs;
    ColorSchemeProvider& m_scheme;
    Actions m_actions;
    std::unique_ptr<QMenu> m_menu;
    bool m_shown = false;
    bool m_showsRunning = false;
};
