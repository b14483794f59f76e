#include "ui/common/windowkeys.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMainWindow>
#include <QMenuBar>
#include <QShortcut>
#include <QWidget>

namespace {

const char* const kEquippedProperty = "ferrowispsWindowKeys";
// Marks the shortcuts equip() made, so they can go again.
const char* const kOwnShortcutProperty = "ferrowispsWindowKeysShortcut";

// True when something in `window` already answers `keys` in the window.
bool windowBinds(QWidget& window, const QKeySequence& keys)
{
    const auto inWindow = [](Qt::ShortcutContext context) { return context != Qt::WidgetShortcut; };
    for (const QShortcut* shortcut : window.findChildren<QShortcut*>()) {
        // A sheet's own shortcut answers in the sheet, not here.
        const QWidget* owner = shortcut->parentWidget();
        if (owner && owner->window() == &window && inWindow(shortcut->context()) && shortcut->keys().contains(keys))
            return true;
    }
    QList<QAction*> actions = window.actions();
    actions += window.findChildren<QAction*>();
    for (const QAction* action : std::as_const(actions)) {
        if (inWindow(action->shortcutContext()) && action->shortcuts().contains(keys))
            return true;
    }
    return false;
}

}  // namespace

WindowKeys::WindowKeys(QCoreApplication& app, std::function<void()> quit, QObject* parent)
    : QObject(parent), m_quit(std::move(quit))
{
    app.installEventFilter(this);
}

void WindowKeys::equip(QWidget& window)
{
    if (window.property(kEquippedProperty).toBool())
        return;
    window.setProperty(kEquippedProperty, true);
    // The desktop's bindings, and Ctrl+Q and Ctrl+W wherever its key scheme
    // (or a test's offscreen platform) names other keys or none: the menu
    // says Ctrl+Q and Ctrl+W.
    const auto unbound = [&window](QKeySequence::StandardKey key, const QKeySequence& always) {
        QList<QKeySequence> keys = QKeySequence::keyBindings(key);
        if (!keys.contains(always))
            keys.append(always);
        QList<QKeySequence> free;
        for (const QKeySequence& keySequence : std::as_const(keys)) {
            if (!windowBinds(window, keySequence))
                free.append(keySequence);
        }
        return free;
    };
    if (const QList<QKeySequence> quit = unbound(QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q)); !quit.isEmpty()) {
        auto* shortcut = new QShortcut(&window);
        shortcut->setProperty(kOwnShortcutProperty, true);
        shortcut->setKeys(quit);
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (m_quit)
                m_quit();
        });
    }
    if (const QList<QKeySequence> close = unbound(QKeySequence::Close, QKeySequence(Qt::CTRL | Qt::Key_W));
        !close.isEmpty()) {
        auto* shortcut = new QShortcut(&window);
        shortcut->setProperty(kOwnShortcutProperty, true);
        shortcut->setKeys(close);
        connect(shortcut, &QShortcut::activated, &window, [&window] {
            if (auto* dialog = qobject_cast<QDialog*>(&window))
                dialog->reject();
            else
                window.close();
        });
    }
}

void WindowKeys::unequip(QWidget& widget)
{
    widget.setProperty(kEquippedProperty, false);
    for (QShortcut* shortcut : widget.findChildren<QShortcut*>(Qt::FindDirectChildrenOnly)) {
        if (shortcut->property(kOwnShortcutProperty).toBool())
            delete shortcut;
    }
}

bool WindowKeys::asksForContextMenu(int key, Qt::KeyboardModifiers modifiers)
{
    modifiers &= ~Qt::KeypadModifier;
    return (key == Qt::Key_Menu && modifiers == Qt::NoModifier)
        || (key == Qt::Key_F10 && modifiers == Qt::ShiftModifier);
}

void WindowKeys::openContextMenu(QWidget& focused, Qt::KeyboardModifiers modifiers)
{
    const QRect caret = focused.inputMethodQuery(Qt::ImCursorRectangle).toRect();
    const QPoint at = caret.isValid() && focused.rect().contains(caret.center()) ? caret.center() : focused.rect().center();
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, focused.mapToGlobal(at), modifiers);
    m_sendingContextMenu = true;
    QCoreApplication::sendEvent(&focused, &menu);
    m_sendingContextMenu = false;
}

bool WindowKeys::openMenuBar(QWidget& focused)
{
    // F10 opens the window's first menu, as on the rest of the desktop; from
    // there the arrows go along the menus.
    auto* window = qobject_cast<QMainWindow*>(focused.window());
    QMenuBar* bar = window ? window->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!bar || !bar->isVisible())
        return false;
    for (QAction* action : bar->actions()) {
        if (action->isVisible() && action->isEnabled() && !action->isSeparator()) {
            bar->setActiveAction(action);
            return true;
        }
    }
    return false;
}

bool WindowKeys::eventFilter(QObject* watched, QEvent* event)
{
    // The menu from the keyboard. The filter sees the key once for each
    // widget it is offered to: it acts where the key starts, at the focus.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() && watched == QApplication::focusWidget()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (asksForContextMenu(key->key(), key->modifiers())) {
            openContextMenu(*static_cast<QWidget*>(watched), key->modifiers());
            return true;
        }
        if (key->key() == Qt::Key_F10 && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier
            && openMenuBar(*static_cast<QWidget*>(watched)))
            return true;
    }
    // The desktop's own event for the Menu key would open the menu a second
    // time, at the pointer: the key above has already opened it.
    if (event->type() == QEvent::ContextMenu && !m_sendingContextMenu && event->spontaneous()
        && static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard)
        return true;

    // A panel first shown on its own and then placed in a window would
    // bring its keys along, and two bindings of Ctrl+Q in one window make
    // Qt run neither: the keys go with being a window.
    if (event->type() == QEvent::ParentChange && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->isWindow() && widget->property(kEquippedProperty).toBool())
            unequip(*widget);
    }
    // Popups (menus, completion lists, popovers) close themselves on their
    // own keys; tooltips and splash screens take none.
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        const Qt::WindowType type = widget->windowType();
        if (widget->isWindow() && (type == Qt::Window || type == Qt::Dialog || type == Qt::Sheet || type == Qt::Tool))
            equip(*widget);
    }
    return QObject::eventFilter(watched, event);
}
