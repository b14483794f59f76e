#include "ui/sidebar/sidebarrows.h"

#include "model/workflow.h"
#include "triggers/triggerdisplay.h"
#include "ui/common/focusring.h"
#include "ui/common/relativedate.h"
#include "ui/library/libraryenvironment.h"
#include "ui/runs/pipelinedotsview.h"
#include "ui/sidebar/sidebarstyle.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

using namespace SidebarStyle;

namespace {

// Screen readers hear a selected filter row as selected: a button's own
// accessible interface knows only "checked".
class FilterRowAccessible final : public QAccessibleWidget {
public:
    explicit FilterRowAccessible(SidebarFilterRow* row) : QAccessibleWidget(row, QAccessible::Button) { }
    QString text(QAccessible::Text t) const override
    {
        auto* row = static_cast<SidebarFilterRow*>(widget());
        if (t == QAccessible::Name)
            return row->title();
        if (t == QAccessible::Value)
            return QString::number(row->count());
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        s.selected = static_cast<SidebarFilterRow*>(widget())->isSelected();
        return s;
    }
};

QAccessibleInterface* filterRowAccessible(const QString& key, QObject* object)
{
    if (key == QLatin1String("SidebarFilterRow") && object && object->isWidgetType())
        return new FilterRowAccessible(static_cast<SidebarFilterRow*>(object));
    return nullptr;
}

void fillRounded(QPainter& painter, const QRectF& rect, double radius, const QColor& color)
{
    if (color.alpha() == 0)
        return;
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, color);
}

}  // namespace

// --- SidebarRowButton ---

SidebarRowButton::SidebarRowButton(QWidget* parent) : QAbstractButton(parent)
{
    markOwnFocusRing(*this);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SidebarRowButton::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    update();
}

void SidebarRowButton::enterEvent(QEnterEvent* event)
{
    setHovered(true);
    QAbstractButton::enterEvent(event);
}

void SidebarRowButton::leaveEvent(QEvent* event)
{
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

void SidebarRowButton::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (event->modifiers() & ~Qt::KeypadModifier) {
        QAbstractButton::keyPressEvent(event);
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        click();
        return;
    }
    if (key != Qt::Key_Up && key != Qt::Key_Down) {
        QAbstractButton::keyPressEvent(event);
        return;
    }
    // The rows of one list, top to bottom: the arrows go from one to the next
    // and stop at its ends.
    QList<SidebarRowButton*> rows;
    for (SidebarRowButton* row : parentWidget()->findChildren<SidebarRowButton*>(Qt::FindDirectChildrenOnly))
        if (row->isVisible() && row->isEnabled())
            rows.append(row);
    std::sort(rows.begin(), rows.end(), [](const QWidget* a, const QWidget* b) { return a->y() < b->y(); });
    const qsizetype at = rows.indexOf(this);
    const qsizetype next = at + (key == Qt::Key_Down ? 1 : -1);
    if (at >= 0 && next >= 0 && next < rows.size())
        rows[next]->setFocus(key == Qt::Key_Down ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

void SidebarRowButton::changeEvent(QEvent* event)
{
    // A disabled row is left by the pointer as far as its look goes.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        setHovered(false);
    QAbstractButton::changeEvent(event);
}

// --- RunningFlowRow ---

RunningFlowRow::RunningFlowRow(Workflow& workflow, RunRegistry& runs, ReduceMotionProvider& motion, UiClock clock,
                               QWidget* parent)
    : SidebarRowButton(parent), m_workflow(&workflow),
      m_pipeline(new PipelineDotsView(workflow, PipelineDots::Size::Strip, runs, workflow.types(), motion, clock, this))
{
    m_pipeline->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pipeline->setRunning(true);
    connect(&workflow, &Workflow::nameChanged, this, &RunningFlowRow::refresh);
    connect(&workflow, &Workflow::nodesChanged, this, &RunningFlowRow::refresh);
    refresh();
}

void RunningFlowRow::dropFlow()
{
    // The dots take no pointer events, so no event Qt is delivering holds
    // them: they may go at once.
    delete m_pipeline;
    m_pipeline = nullptr;
    m_workflow = nullptr;
}

void RunningFlowRow::refresh()
{
    if (!m_workflow)
        return;
    const TriggerDisplay trigger(*m_workflow, m_workflow->types());
    m_icon = trigger.icon;
    m_label = trigger.label;
    setAccessibleName(m_workflow->name());
    setAccessibleDescription(subtitle());
    update();
}

QString RunningFlowRow::subtitle() const
{
    return QStringLiteral("running \u00B7 %1").arg(m_label);
}

QColor RunningFlowRow::fill() const
{
    return withOpacityScaled(primary(palette()), isHovered() ? 0.07 : 0.03);
}

QSize RunningFlowRow::sizeHint() const
{
    return {200, 8 + 32 + 8};
}

void RunningFlowRow::resizeEvent(QResizeEvent* event)
{
    SidebarRowButton::resizeEvent(event);
    if (!m_pipeline)
        return;
    const QSize dots = m_pipeline->sizeHint();
    m_pipeline->setGeometry(width() - 8 - dots.width(), (height() - dots.height()) / 2, dots.width(), dots.height());
}

void RunningFlowRow::paintEvent(QPaintEvent* event)
{
    if (!m_workflow || !m_pipeline)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    fillRounded(painter, QRectF(rect()), 8, fill());

    // The dots redraw every frame while the row shows, and each of their
    // frames repaints the row beneath them: what lies outside that strip
    // is left to the painter's clip rather than laid out again each time.
    const QRectF exposed = event->rect();
    const QColor blue = runningBlue();
    const QRectF tile(8, (height() - 32) / 2.0, 32, 32);
    if (exposed.intersects(tile)) {
        fillRounded(painter, tile, 7, withOpacityScaled(blue, 0.12));
        drawSymbol(painter, m_icon, blue, tile, 15);
    }

    const double left = tile.right() + 10;
    const double right = m_pipeline->geometry().left() - 8;
    const QRectF text(left, 8, std::max(0.0, right - left), height() - 16);
    if (!exposed.intersects(text)) {
        paintFocusRingIfFocused(painter, *this, 8);
        return;
    }
    painter.setFont(sized(this->font(), 13, QFont::Medium));
    painter.setPen(primary(palette()));
    drawElided(painter, m_workflow->name(), text.adjusted(0, 0, 0, -text.height() / 2 + 1),
               Qt::AlignLeft | Qt::AlignBottom);
    painter.setFont(sized(this->font(), 11));
    painter.setPen(secondary(palette()));
    drawElided(painter, subtitle(), text.adjusted(0, text.height() / 2 + 1, 0, 0), Qt::AlignLeft | Qt::AlignTop);
    paintFocusRingIfFocused(painter, *this, 8);
}

// --- SidebarFilterRow ---

SidebarFilterRow::SidebarFilterRow(const QString& icon, const QString& title, int count, QWidget* parent)
    : SidebarRowButton(parent), m_icon(icon), m_title(title), m_count(count)
{
    static const bool installed = [] {
        QAccessible::installFactory(filterRowAccessible);
        return true;
    }();
    Q_UNUSED(installed);
    setAccessibleName(title);
}

void SidebarFilterRow::setData(const QString& icon, const QString& title, int count)
{
    if (icon == m_icon && title == m_title && count == m_count)
        return;
    m_icon = icon;
    m_title = title;
    m_count = count;
    setAccessibleName(title);
    update();
}

void SidebarFilterRow::setSelected(bool selected)
{
    if (selected == m_selected)
        return;
    m_selected = selected;
    QAccessible::State changed;
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
    update();
}

bool SidebarFilterRow::isWindowActive() const
{
    return m_activeOverride.value_or(isActiveWindow());
}

void SidebarFilterRow::setWindowActiveOverride(std::optional<bool> active)
{
    m_activeOverride = active;
    update();
}

void SidebarFilterRow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ActivationChange)
        update();
    SidebarRowButton::changeEvent(event);
}

QColor SidebarFilterRow::fill(const QPalette& palette, bool selected, bool windowActive, bool hovered)
{
    if (selected)
        return windowActive ? accent(palette) : withOpacityScaled(primary(palette), 0.08);
    if (hovered)
        return withOpacityScaled(primary(palette), 0.06);
    return Qt::transparent;
}

QColor SidebarFilterRow::fill() const
{
    return fill(palette(), m_selected, isWindowActive(), isHovered());
}

QSize SidebarFilterRow::sizeHint() const
{
    return {180, 5 + 18 + 5};
}

void SidebarFilterRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    fillRounded(painter, QRectF(rect()), 6, fill());

    const bool emphasised = isEmphasised();
    const QRectF content = QRectF(rect()).adjusted(8, 5, -8, -5);
    drawSymbol(painter, m_icon, emphasised ? QColor(Qt::white) : accent(palette()),
               QRectF(content.left(), content.top(), 18, content.height()), 13);

    const QString count = QString::number(m_count);
    // The interface font's digits are of one width already.
    const QFont countFont = sized(this->font(), 11, QFont::Medium);
    painter.setFont(countFont);
    const double countWidth = QFontMetricsF(countFont).horizontalAdvance(count);
    painter.setPen(emphasised ? withOpacityScaled(Qt::white, 0.85) : secondary(palette()));
    painter.drawText(QRectF(content.right() - countWidth, content.top(), countWidth, content.height()),
                     Qt::AlignRight | Qt::AlignVCenter, count);

    const double left = content.left() + 18 + 8;
    const QRectF title(left, content.top(), std::max(0.0, content.right() - countWidth - 4 - left), content.height());
    painter.setFont(sized(this->font(), 13));
    painter.setPen(emphasised ? QColor(Qt::white) : primary(palette()));
    drawElided(painter, m_title, title, Qt::AlignLeft | Qt::AlignVCenter);
    // The selected row is filled with the ring's own colour: there the ring
    // takes the colour of its text.
    if (hasFocus() && emphasised)
        paintFocusRingOnHighlight(painter, QRectF(rect()), 6, palette());
    else
        paintFocusRingIfFocused(painter, *this, 6);
}

// --- RecentRunRowView ---

RecentRunRowView::RecentRunRowView(const RecentRunDisplay& row, const QDateTime& now, bool orphaned, QWidget* parent)
    : SidebarRowButton(parent), m_row(row)
{
    setData(row, now, orphaned);
}

void RecentRunRowView::setData(const RecentRunDisplay& row, const QDateTime& now, bool orphaned)
{
    const bool changed = !(row == m_row) || now != m_now || orphaned != m_orphaned;
    m_row = row;
    m_now = now;
    m_orphaned = orphaned;
    setEnabled(!orphaned);
    setCursor(orphaned ? Qt::ArrowCursor : Qt::PointingHandCursor);
    setAccessibleName(m_row.title);
    setAccessibleDescription(timeText());
    if (changed)
        update();
}

QString RecentRunRowView::timeText() const
{
    return relativeDateText(m_row.startTime, m_now, RelativeDateStyle::Abbreviated);
}

QColor RecentRunRowView::fill() const
{
    return isHovered() && !m_orphaned ? withOpacityScaled(primary(palette()), 0.06) : QColor(Qt::transparent);
}

QSize RecentRunRowView::sizeHint() const
{
    return {180, 4 + 16 + 4};
}

void RecentRunRowView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    fillRounded(painter, QRectF(rect()), 6, fill());
    painter.setOpacity(contentOpacity());

    // Drawn from the active palette: a disabled (orphaned) row is told by its
    // fading alone.
    QPalette colours = palette();
    colours.setCurrentColorGroup(QPalette::Active);
    const QRectF content = QRectF(rect()).adjusted(8, 4, -8, -4);
    const QRectF glyph(content.left(), content.top(), 14, content.height());
    drawSymbol(painter, m_row.glyph, sidebarNamedColor(m_row.glyphColorName, colours), glyph, 12);

    const QString time = timeText();
    QFont timeFont = sized(this->font(), 10);
    painter.setFont(timeFont);
    const double timeWidth = QFontMetricsF(timeFont).horizontalAdvance(time);
    painter.setPen(tertiary(colours));
    painter.drawText(QRectF(content.right() - timeWidth, content.top(), timeWidth, content.height()),
                     Qt::AlignRight | Qt::AlignVCenter, time);

    const double left = glyph.right() + 8;
    painter.setFont(sized(this->font(), 12));
    painter.setPen(primary(colours));
    drawElided(painter, m_row.title,
               QRectF(left, content.top(), std::max(0.0, content.right() - timeWidth - 6 - left), content.height()),
               Qt::AlignLeft | Qt::AlignVCenter);
    painter.setOpacity(1);
    paintFocusRingIfFocused(painter, *this, 6);
}

QColor sidebarNamedColor(const QString& name, const QPalette& palette)
{
    if (name == QLatin1String("green"))
        return LibraryStyle::green();
    if (name == QLatin1String("red"))
        return LibraryStyle::red();
    if (name == QLatin1String("blue"))
        return LibraryStyle::blue();
    if (name == QLatin1String("orange"))
        return LibraryStyle::orange();
    return secondary(palette);
}

// --- SidebarSectionHeader ---

SidebarSectionHeader::SidebarSectionHeader(const QString& title, QWidget* parent) : QWidget(parent), m_title(title)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(title);
}

void SidebarSectionHeader::setCount(std::optional<int> count, const QColor& tint)
{
    if (count == m_count && tint == m_tint)
        return;
    m_count = count;
    m_tint = tint;
    setAccessibleDescription(count ? QString::number(*count) : QString());
    update();
}

QSize SidebarSectionHeader::sizeHint() const
{
    return {160, 16};
}

void SidebarSectionHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF content = QRectF(rect()).adjusted(16, 0, -16, 0);
    QFont titleFont = sized(this->font(), 10, QFont::Bold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    painter.setFont(titleFont);
    painter.setPen(secondary(palette()));
    const QString title = m_title.toUpper();
    const double titleWidth = QFontMetricsF(titleFont).horizontalAdvance(title);
    painter.drawText(QRectF(content.left(), content.top(), titleWidth + 1, content.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, title);
    if (!m_count)
        return;
    const QString count = QString::number(*m_count);
    const QFont badgeFont = sized(this->font(), 9, QFont::DemiBold);
    const QFontMetricsF metrics(badgeFont);
    const QRectF badge(content.left() + titleWidth + 6, content.center().y() - (metrics.height() + 2) / 2,
                       metrics.horizontalAdvance(count) + 10, metrics.height() + 2);
    fillRounded(painter, badge, badge.height() / 2, withOpacityScaled(m_tint, 0.12));
    painter.setFont(badgeFont);
    painter.setPen(m_tint);
    painter.drawText(badge, Qt::AlignCenter, count);
}
