#include "ui/library/flowimportdesk.h"

#include <utility>

void FlowImportDesk::join(QWidget& screen, Take take)
{
    m_screens.append(Screen{&screen, std::move(take)});
    // Handed before any screen was there: the first screen takes them.
    const QList<QList<WorkflowSnapshot>> waiting = std::exchange(m_waiting, {});
    for (const QList<WorkflowSnapshot>& flows : waiting)
        hand(flows);
}

void FlowImportDesk::leave(QWidget& screen)
{
    m_screens.removeIf([&screen](const Screen& entry) { return !entry.widget || entry.widget == &screen; });
}

const FlowImportDesk::Screen* FlowImportDesk::takingScreen() const
{
    const Screen* visible = nullptr;
    const Screen* any = nullptr;
    for (const Screen& screen : m_screens) {
        if (!screen.widget)
            continue;
        if (screen.widget->isVisible() && screen.widget->isActiveWindow())
            return &screen;
        if (!visible && screen.widget->isVisible())
            visible = &screen;
        if (!any)
            any = &screen;
    }
    return visible ? visible : any;
}

QWidget* FlowImportDesk::taker() const
{
    const Screen* screen = takingScreen();
    return screen ? screen->widget.data() : nullptr;
}

void FlowImportDesk::hand(const QList<WorkflowSnapshot>& flows)
{
    if (flows.isEmpty())
        return;
    const Screen* screen = takingScreen();
    if (!screen) {
        m_waiting.append(flows);
        return;
    }
    // A copy: taking may make or remove screens.
    const Take take = screen->take;
    take(flows);
}
