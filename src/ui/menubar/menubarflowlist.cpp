#include "ui/menubar/menubarflowlist.h"

#include "triggers/triggerdisplay.h"
#include "ui/common/widgetrelease.h"
#include "ui/menubar/menubarwidgets.h"

#include <QEvent>
#include <QScrollBar>

#include <utility>

namespace {

QColor sectionAccent(const QString& id, const QPalette& palette)
{
    if (id == u"running")
        return MenuBarStyle::blue();
    if (id == u"favorites")
        return MenuBarStyle::yellow();
    if (const auto color = TriggerDisplay::groupColorForKey(id))
        return QColor(*color);
    return MenuBarStyle::secondary(palette);
}

}  // namespace

MenuBarFlowList::MenuBarFlowList(Source source, MenuBarRowEnvironment& environment, QWidget* parent)
    : QAbstractScrollArea(parent), m_source(std::move(source)), m_environment(environment)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(MenuBarFlowRow::rowHeight / 2);
}

void MenuBarFlowList::setSections(const QList<MenuBarFlowSection>& sections, const QSet<QString>& closed)
{
    m_sections = sections;
    m_closed = closed;
    layoutItems();
    placeVisible();
}

void MenuBarFlowList::refreshRows()
{
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
        it.value()->setInputs(m_source.inputs(it.key()));
}

void MenuBarFlowList::refreshTimes()
{
    for (MenuBarFlowRow* row : std::as_const(m_rows))
        row->refreshTime();
}

void MenuBarFlowList::clearRows()
{
    // The flows the rows read go as this returns (it answers the model's
    // new flows, never an event of a row): every row goes at once, those
    // still waiting to be freed too.
    for (MenuBarFlowRow* row : std::as_const(m_rows))
        delete row;
    m_rows.clear();
    for (const QPointer<MenuBarFlowRow>& row : std::exchange(m_leavingRows, {}))
        delete row.data();
}

void MenuBarFlowList::layoutItems()
{
    m_items.clear();
    int y = 0;
    for (int index = 0; index < m_sections.size(); ++index) {
        const MenuBarFlowSection& section = m_sections.at(index);
        m_items.append(Item{index, std::nullopt, y, MenuBarPopoverLayout::sectionHeaderHeight});
        y += MenuBarPopoverLayout::sectionHeaderHeight;
        if (m_closed.contains(section.id))
            continue;
        for (const QUuid& id : section.workflowIDs) {
            m_items.append(Item{index, id, y, MenuBarFlowRow::rowHeight});
            y += MenuBarFlowRow::rowHeight;
        }
    }
    m_contentHeight = m_sections.isEmpty() ? 0 : y + MenuBarPopoverLayout::listBottomSpace;
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(visibleSize().height());
    bar->setRange(0, std::max(0, m_contentHeight - visibleSize().height()));
}

void MenuBarFlowList::placeVisible()
{
    const int offset = verticalScrollBar()->value();
    const int top = offset;
    const int bottom = offset + visibleSize().height();
    const int width = visibleSize().width();
    QSet<QUuid> keptRows;
    QSet<QString> keptHeaders;
    // The items are in order of their tops: find the first one that reaches
    // into view, then walk until one starts below it.
    auto first = std::lower_bound(m_items.cbegin(), m_items.cend(), top,
                                  [](const Item& item, int y) { return item.top + item.height <= y; });
    for (auto it = first; it != m_items.cend() && it->top < bottom; ++it) {
        const MenuBarFlowSection& section = m_sections.at(it->sectionIndex);
        const QRect geometry(0, it->top - offset, width, it->height);
        if (!it->flow) {
            CollapsibleHeader* header = m_headers.value(section.id);
            if (!header) {
                header = new CollapsibleHeader({}, viewport());
                header->setContentsMargins(16, 10, 16, 4);
                const QString id = section.id;
                connect(header, &QAbstractButton::clicked, this, [this, id] { emit sectionToggled(id); });
                m_headers.insert(section.id, header);
            }
            header->setLook({section.icon, sectionAccent(section.id, palette()), section.title, 11,
                             int(section.workflowIDs.size())});
            const bool open = !m_closed.contains(section.id);
            header->setExpanded(open, (open ? QStringLiteral("Collapse ") : QStringLiteral("Expand ")) + section.title);
            header->setGeometry(geometry);
            header->show();
            keptHeaders.insert(section.id);
            continue;
        }
        const QUuid id = *it->flow;
        MenuBarFlowRow* row = m_rows.value(id);
        if (!row) {
            Workflow* flow = m_source.workflow(id);
            if (!flow)
                continue;
            row = new MenuBarFlowRow(*flow, m_source.inputs(id), m_environment, viewport());
            m_rows.insert(id, row);
        } else {
            row->setInputs(m_source.inputs(id));
        }
        row->setGeometry(geometry);
        row->show();
        keptRows.insert(id);
    }
    QList<QWidget*> going;
    m_leavingRows.removeAll(nullptr);
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (keptRows.contains(it.key())) {
            ++it;
            continue;
        }
        m_leavingRows.append(it.value());
        going << it.value();
        it = m_rows.erase(it);
    }
    for (auto it = m_headers.begin(); it != m_headers.end();) {
        if (keptHeaders.contains(it.key())) {
            ++it;
            continue;
        }
        going << it.value();
        it = m_headers.erase(it);
    }
    // A header's click, a wheel over a row or the pointer leaving one may be
    // what changed the list: Qt is still delivering that event to the row or
    // its neighbours, so what goes leaves the view now and memory on the next
    // turn. Released once out of the lists: hiding a row under the pointer
    // can run a refresh at once.
    for (QWidget* widget : std::as_const(going))
        releaseWidget(widget);
}

QSize MenuBarFlowList::visibleSize() const
{
    // A list not shown yet has its size, but its viewport gets one only when
    // the pending resize arrives with the first show (a popup is grabbed for
    // its picture before that).
    if (!isVisible())
        return size();
    return viewport()->size();
}

void MenuBarFlowList::scrollContentsBy(int, int)
{
    placeVisible();
}

void MenuBarFlowList::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    layoutItems();
    placeVisible();
}

bool MenuBarFlowList::viewportEvent(QEvent* event)
{
    // The viewport draws nothing of its own: the popover's grid shows through.
    if (event->type() == QEvent::Paint)
        return true;
    return QAbstractScrollArea::viewportEvent(event);
}
