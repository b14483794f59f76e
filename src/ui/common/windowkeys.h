#pragma once

#include <QObject>

#include <functional>

class QCoreApplication;
class QWidget;

// Quit (Ctrl+Q) and Close Window (Ctrl+W) in every window of the
// application, not only where a menu offers them: each top-level window
// that does not bind the keys itself gets them as window shortcuts when it
// is first shown. Close rejects a dialog (a sheet's Cancel) and closes any
// other window. Being shortcuts, a field that takes every key for itself
// (a hotkey recorder) still receives them. A window that becomes part of
// another window gives its keys back.
//
// The Menu key and Shift+F10 open, in every window, the menu a right-click
// opens: the focused widget gets a keyboard context-menu event, at the
// point its input-method query names (the widget chooses the spot itself).
// F10 opens the window's menu bar at its first menu.
class WindowKeys final : public QObject {
    Q_OBJECT
public:
    // Watches every window `app` shows.
    WindowKeys(QCoreApplication& app, std::function<void()> quit, QObject* parent = nullptr);

    // Gives `window` the keys it lacks; done for each window as it shows.
    void equip(QWidget& window);
    // Takes back what equip() gave `widget`, once it is no longer a window.
    void unequip(QWidget& widget);

    // Whether `keyPress` asks for the focused widget's context menu.
    static bool asksForContextMenu(int key, Qt::KeyboardModifiers modifiers);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openContextMenu(QWidget& focused, Qt::KeyboardModifiers modifiers);
    bool openMenuBar(QWidget& focused);

    std::function<void()> m_quit;
    bool m_sendingContextMenu = false;
};
