#include "ui/special-editors/specialwidgets.h"

#include "ui/common/iconmap.h"
#include "ui/common/plainmenutext.h"
#include "ui/common/plaintooltip.h"
#include "ui/common/themecolor.h"
#include "ui/inspector-kit/fieldstyle.h"

#include <algorithm>

#include <QButtonGroup>
#include <QEvent>
#include <QSet>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

using InspectorStyle::Tone;

namespace SpecialStyle {

ColorOf fieldFill(double opacity)
{
    return [opacity](const QPalette& palette) {
        QColor color = InspectorStyle::fieldBackground(palette);
        color.setAlphaF(float(color.alphaF() * opacity));
        return color;
    };
}

ColorOf fieldOutline()
{
    return [](const QPalette& palette) { return InspectorStyle::fieldBorder(palette); };
}

ColorOf accentAt(double opacity)
{
    return [opacity](const QPalette& palette) {
        QColor color = InspectorStyle::tone(Tone::Accent, palette);
        color.setAlphaF(float(opacity));
        return color;
    };
}

ColorOf orangeAt(double opacity)
{
    return [opacity](const QPalette& palette) {
        QColor color = InspectorStyle::tone(Tone::Orange, palette);
        color.setAlphaF(float(opacity));
        return color;
    };
}

QColor green()
{
    return QColor(52, 199, 89);
}

QColor orange()
{
    return QColor(255, 149, 0);
}

}  // namespace SpecialStyle

namespace {

void paintRounded(QWidget* widget, const SpecialStyle::ColorOf& fill, const SpecialStyle::ColorOf& outline,
                  double radius)
{
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    if (fill)
        painter.fillPath(path, fill(widget->palette()));
    if (outline) {
        painter.setPen(QPen(outline(widget->palette()), 1));
        painter.drawPath(path);
    }
}

}  // namespace

RoundedPanel::RoundedPanel(SpecialStyle::ColorOf fill, SpecialStyle::ColorOf outline, double radius, QWidget* parent)
    : QWidget(parent), m_fill(std::move(fill)), m_outline(std::move(outline)), m_radius(radius)
{
}

void RoundedPanel::setFill(SpecialStyle::ColorOf fill)
{
    m_fill = std::move(fill);
    update();
}

void RoundedPanel::setOutline(SpecialStyle::ColorOf outline)
{
    m_outline = std::move(outline);
    update();
}

void RoundedPanel::paintEvent(QPaintEvent*)
{
    paintRounded(this, m_fill, m_outline, m_radius);
}

PanelButton::PanelButton(SpecialStyle::ColorOf fill, SpecialStyle::ColorOf outline, double radius, QWidget* parent)
    : QAbstractButton(parent), m_fill(std::move(fill)), m_outline(std::move(outline)), m_radius(radius)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PanelButton::setFill(SpecialStyle::ColorOf fill)
{
    m_fill = std::move(fill);
    update();
}

void PanelButton::setOutline(SpecialStyle::ColorOf outline)
{
    m_outline = std::move(outline);
    update();
}

QSize PanelButton::sizeHint() const
{
    return layout() ? layout()->sizeHint() : QSize(40, 24);
}

QSize PanelButton::minimumSizeHint() const
{
    return layout() ? layout()->minimumSize() : QSize(20, 20);
}

void PanelButton::paintEvent(QPaintEvent*)
{
    paintRounded(this, m_fill, m_outline, m_radius);
}

NumberBadge::NumberBadge(int number, SpecialStyle::ColorOf color, QWidget* parent)
    : QWidget(parent), m_number(number), m_color(std::move(color))
{
    setFixedSize(16, 16);
}

void NumberBadge::setColor(SpecialStyle::ColorOf color)
{
    m_color = std::move(color);
    update();
}

void NumberBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color(palette()));
    painter.drawEllipse(QRectF(rect()));
    painter.setPen(Qt::white);
    painter.setFont(InspectorStyle::font(9, QFont::Bold));
    painter.drawText(rect(), Qt::AlignCenter, QString::number(m_number));
}

ChainConnector::ChainConnector(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(11);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ChainConnector::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(InspectorStyle::primaryAt(0.25, palette()));
    const double x = width() / 2.0;
    const QPointF points[3] = {{x - 3.5, 2.0}, {x + 3.5, 2.0}, {x, 9.0}};
    painter.drawPolygon(points, 3);
}

SegmentedPicker::SegmentedPicker(const QList<std::pair<QString, QString>>& items, QWidget* parent)
    : QWidget(parent), m_items(items), m_group(new QButtonGroup(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_group->setExclusive(true);
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QToolButton(this);
        button->setText(plainMenuText(items.at(i).first));
        button->setCheckable(true);
        button->setFont(InspectorStyle::font(11));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        button->setObjectName(QStringLiteral("segment:") + items.at(i).second);
        m_group->addButton(button, i);
        row->addWidget(button);
    }
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) { emit chosen(m_items.at(id).second); });
}

void SegmentedPicker::setValue(const QString& value)
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).second == value) {
            const QSignalBlocker blocker(m_group);
            m_group->button(i)->setChecked(true);
            return;
        }
    }
}

QString SegmentedPicker::value() const
{
    const int id = m_group->checkedId();
    return id < 0 ? QString() : m_items.at(id).second;
}

QToolButton* SegmentedPicker::segment(const QString& value) const
{
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).second == value)
            return static_cast<QToolButton*>(m_group->button(i));
    }
    return nullptr;
}

WrapRow::WrapRow(const QList<QWidget*>& leading, const QList<QWidget*>& trailing, int spacing, QWidget* parent)
    : QWidget(parent), m_items(leading + trailing), m_firstTrailing(leading.size()), m_spacing(spacing)
{
    for (QWidget* item : std::as_const(m_items))
        item->setParent(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

int WrapRow::place(int width, QList<QRect>* places) const
{
    struct Placed {
        qsizetype item;
        QSize size;
        int line;
        int x;
    };
    QList<Placed> placed;
    QList<int> lineHeights;
    int x = 0;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i)->isHidden())
            continue;
        const QSize size = m_items.at(i)->sizeHint();
        if (lineHeights.isEmpty() || (x > 0 && x + size.width() > width)) {
            lineHeights.append(0);
            x = 0;
        }
        placed.append({i, size, int(lineHeights.size()) - 1, x});
        lineHeights.last() = std::max(lineHeights.last(), size.height());
        x += size.width() + m_spacing;
    }
    // The trailing items of each line go to its right end.
    QList<int> lineEnds(lineHeights.size(), 0);
    for (const Placed& p : std::as_const(placed))
        lineEnds[p.line] = p.x + p.size.width();
    int height = 0;
    QList<int> lineTops;
    for (int line : lineHeights) {
        lineTops.append(height + (lineTops.isEmpty() ? 0 : m_spacing));
        height = lineTops.last() + line;
    }
    if (places) {
        places->fill(QRect(), m_items.size());
        for (const Placed& p : std::as_const(placed)) {
            const int shift = p.item >= m_firstTrailing ? std::max(0, width - lineEnds[p.line]) : 0;
            const int top = lineTops[p.line] + (lineHeights[p.line] - p.size.height()) / 2;
            (*places)[p.item] = QRect(QPoint(p.x + shift, top), p.size);
        }
    }
    return height;
}

int WrapRow::lineCount() const
{
    QList<QRect> places;
    place(width(), &places);
    QSet<int> tops;
    for (const QRect& rect : std::as_const(places)) {
        if (!rect.isNull())
            tops.insert(rect.center().y());
    }
    return int(tops.size());
}

QSize WrapRow::sizeHint() const
{
    // All on one line.
    int width = 0;
    for (const QWidget* item : m_items) {
        if (!item->isHidden())
            width += (width > 0 ? m_spacing : 0) + item->sizeHint().width();
    }
    return {width, place(QWIDGETSIZE_MAX, nullptr)};
}

QSize WrapRow::minimumSizeHint() const
{
    int widest = 0;
    for (const QWidget* item : m_items) {
        if (!item->isHidden())
            widest = std::max(widest, item->sizeHint().width());
    }
    return {widest, heightForWidth(widest)};
}

int WrapRow::heightForWidth(int width) const
{
    return place(width, nullptr);
}

void WrapRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

bool WrapRow::event(QEvent* event)
{
    // An item shown, hidden or resized changes the lines.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        arrange();
    }
    return QWidget::event(event);
}

void WrapRow::arrange()
{
    QList<QRect> places;
    const int height = place(width(), &places);
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        if (!places.at(i).isNull())
            m_items.at(i)->setGeometry(places.at(i));
    }
    if (height != m_lastHeight) {
        m_lastHeight = height;
        updateGeometry();
    }
}

PopupPicker::PopupPicker(const QList<std::pair<QString, QString>>& items, QWidget* parent) : QComboBox(parent)
{
    setFont(InspectorStyle::font(11));
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    for (const auto& [label, value] : items)
        addItem(label, value);
    connect(this, &QComboBox::activated, this, [this](int index) { emit chosen(itemData(index).toString()); });
}

void PopupPicker::setValue(const QString& value)
{
    const QSignalBlocker blocker(this);
    const int index = findData(value);
    setCurrentIndex(index < 0 ? 0 : index);
}

ElidedText::ElidedText(Qt::TextElideMode mode, const QFont& font, QWidget* parent)
    : QWidget(parent), m_mode(mode), m_alignment(mode == Qt::ElideMiddle ? Qt::AlignRight : Qt::AlignLeft)
{
    setFont(font);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_color = [](const QPalette& p) { return InspectorStyle::tone(Tone::Secondary, p); };
}

void ElidedText::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    setToolTip(plainToolTip(text));
    updateGeometry();
    update();
}

QString ElidedText::shownText() const
{
    return fontMetrics().elidedText(m_text, m_mode, width());
}

void ElidedText::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void ElidedText::setColor(std::function<QColor(const QPalette&)> color)
{
    m_color = std::move(color);
    update();
}

QSize ElidedText::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(m_text) + 2, fontMetrics().height() + 3};
}

QSize ElidedText::minimumSizeHint() const
{
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3, fontMetrics().height() + 3};
}

void ElidedText::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(m_color(palette()));
    painter.drawText(rect(), int(m_alignment | Qt::AlignVCenter), shownText());
}

QToolButton* makeSymbolButton(const QString& symbol, int pixels, Tone tone, const QString& tooltip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setIconSize(QSize(pixels, pixels));
    applySymbolIcon(button, symbol, InspectorStyle::toneOf(tone));
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 1px; background: transparent; }"));
    return button;
}

void setSymbolButtonColor(QToolButton* button, const QString& symbol, std::function<QColor(const QPalette&)> color)
{
    applySymbolIcon(button, symbol, std::move(color));
}
