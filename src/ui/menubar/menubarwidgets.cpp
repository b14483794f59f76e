#include "ui/menubar/menubarwidgets.h"

#include "catalog/nodecategorytitle.h"
#include "ui/common/iconmap.h"
#include "ui/runs-model/runstatus.h"

#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace MenuBarStyle {

QColor blue() { return standardColor(QStringLiteral("blue")); }
QColor green() { return standardColor(QStringLiteral("green")); }
QColor red() { return standardColor(QStringLiteral("red")); }
QColor orange() { return standardColor(QStringLiteral("orange")); }
QColor yellow() { return QColor(0xFF, 0xCC, 0x00); }

QColor primary(const QPalette& palette, double alpha)
{
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}

QColor secondary(const QPalette& palette) { return primary(palette, 0.62); }
QColor tertiary(const QPalette& palette) { return primary(palette, 0.42); }

QFont font(double points, QFont::Weight weight)
{
    // The sizes are the design's points, which are pixels at the usual
    // scale; the screen's scale factor enlarges them as it does every widget.
    QFont font;
    font.setPixelSize(std::max(1, qRound(points)));
    font.setWeight(weight);
    return font;
}

}  // namespace MenuBarStyle

namespace {

QPainterPath roundedPath(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

void drawSymbol(QPainter& painter, const QString& symbol, const QColor& color, const QRectF& box, int size)
{
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap pixmap = symbolPixmap(symbol, color, size, ratio);
    const QPointF topLeft(box.center().x() - size / 2.0, box.center().y() - size / 2.0);
    painter.drawPixmap(QRectF(topLeft, QSizeF(size, size)), pixmap, QRectF(pixmap.rect()));
}

}  // namespace

// --- MenuBarControlButton ---

MenuBarControlButton::MenuBarControlButton(QString systemImage, QString label, QColor tint, bool emphasized,
                                           std::optional<QChar> keyEquivalent, std::function<void()> action,
                                           QWidget* parent)
    : QAbstractButton(parent), m_systemImage(std::move(systemImage)), m_tint(std::move(tint)),
      m_emphasized(emphasized), m_action(std::move(action))
{
    setText(label);
    setToolTip(label);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (keyEquivalent)
        setShortcut(QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key(keyEquivalent->unicode()))));
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_action)
            m_action();
    });
}

void MenuBarControlButton::setLook(const QString& systemImage, const QString& label, bool emphasized)
{
    m_systemImage = systemImage;
    m_emphasized = emphasized;
    setText(label);
    setToolTip(label);
    updateGeometry();
    update();
}

QSize MenuBarControlButton::sizeHint() const
{
    const QFontMetrics metrics(MenuBarStyle::font(12, QFont::Medium));
    return {12 + 6 + metrics.horizontalAdvance(text()) + 16, std::max(12, metrics.height()) + 14};
}

void MenuBarControlButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect());
    painter.fillPath(roundedPath(frame, 8), MenuBarStyle::primary(palette(), fillOpacity()));
    if (m_hovering) {
        QColor outline = m_tint;
        outline.setAlphaF(0.3f);
        painter.setPen(QPen(outline, 1));
        painter.drawPath(roundedPath(frame.adjusted(0.5, 0.5, -0.5, -0.5), 8));
    }
    const QFont font = MenuBarStyle::font(12, QFont::Medium);
    const QFontMetrics metrics(font);
    const int textWidth = std::min(metrics.horizontalAdvance(text()), width() - 12 - 6 - 8);
    const double total = 12 + 6 + textWidth;
    const double left = (width() - total) / 2.0;
    drawSymbol(painter, m_systemImage, m_tint, QRectF(left, 0, 12, height()), 12);
    painter.setFont(font);
    painter.setPen(m_tint);
    painter.drawText(QRectF(left + 18, 0, textWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(text(), Qt::ElideRight, textWidth + 1));
}

void MenuBarControlButton::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    update();
    QAbstractButton::enterEvent(event);
}

bool MenuBarControlButton::event(QEvent* event)
{
    // The key acts at once, as a menu's key would, not after the pressed
    // look a button's shortcut plays first.
    if (event->type() == QEvent::Shortcut) {
        if (isEnabled())
            click();
        return true;
    }
    return QAbstractButton::event(event);
}

void MenuBarControlButton::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// --- MenuBarElidedLabel ---

MenuBarElidedLabel::MenuBarElidedLabel(Qt::TextElideMode mode, QFont font, QWidget* parent) : QWidget(parent), m_mode(mode)
{
    setFont(font);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void MenuBarElidedLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

QString MenuBarElidedLabel::shownText() const
{
    return fontMetrics().elidedText(m_text, m_mode, width());
}

void MenuBarElidedLabel::setColor(std::optional<QColor> color)
{
    m_color = std::move(color);
    update();
}

QSize MenuBarElidedLabel::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(m_text) + 1, fontMetrics().height()};
}

QSize MenuBarElidedLabel::minimumSizeHint() const
{
    return {fontMetrics().horizontalAdvance(QStringLiteral("W…")), fontMetrics().height()};
}

void MenuBarElidedLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(m_color.value_or(MenuBarStyle::primary(palette())));
    painter.drawText(rect(), int(m_alignment), shownText());
}

// --- CategoryGlyph ---

void CategoryGlyph::paint(QPainter& painter, const QRectF& square, NodeCategory category)
{
    const double side = square.width();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedPath(square, 0.28 * side), nodeCategoryColor(category));
    const QFont font = MenuBarStyle::font(0.62 * side, QFont::Bold);
    painter.setFont(font);
    painter.setPen(nodeCategoryForegroundColor(category));
    painter.drawText(square, Qt::AlignCenter, nodeCategoryTitle(category).left(1));
    painter.restore();
}

CategoryFilterButton::CategoryFilterButton(NodeCategory category, QWidget* parent)
    : QAbstractButton(parent), m_category(category)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Show flows containing a ") + nodeCategoryTitle(category).toLower()
               + QStringLiteral(" node"));
}

void CategoryFilterButton::setDimmed(bool dimmed)
{
    m_dimmed = dimmed;
    update();
}

void CategoryFilterButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF glyph(1.5, 1.5, 15, 15);
    painter.setOpacity(m_dimmed ? 0.3 : 1.0);
    CategoryGlyph::paint(painter, glyph, m_category);
    painter.setOpacity(1.0);
    if (isChecked()) {
        painter.setPen(QPen(MenuBarStyle::primary(palette(), 0.85), 1.5));
        painter.drawPath(roundedPath(glyph.adjusted(-0.75, -0.75, 0.75, 0.75), 5.2));
    }
}

// --- StatusChip ---

StatusChip::StatusChip(QString symbol, QString title, QColor tint, QString help, QWidget* parent)
    : QAbstractButton(parent), m_symbol(std::move(symbol)), m_title(std::move(title)), m_tint(std::move(tint))
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setToolTip(help);
    setAccessibleName(help);
}

QSize StatusChip::sizeHint() const
{
    const QFontMetrics metrics(MenuBarStyle::font(12, QFont::Medium));
    int width = 9 + 10 + 9;
    if (!m_title.isEmpty())
        width += 5 + metrics.horizontalAdvance(m_title);
    return {width, std::max(10, metrics.height()) + 12};
}

void StatusChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect());
    painter.fillPath(roundedPath(frame, frame.height() / 2),
                     isChecked() ? m_tint : MenuBarStyle::primary(palette(), 0.08));
    const QColor content = isChecked() ? QColor(Qt::white) : MenuBarStyle::secondary(palette());
    drawSymbol(painter, m_symbol, content, QRectF(9, 0, 10, height()), 10);
    if (!m_title.isEmpty()) {
        painter.setFont(MenuBarStyle::font(12, QFont::Medium));
        painter.setPen(content);
        painter.drawText(QRectF(9 + 10 + 5, 0, width() - 24, height()), Qt::AlignLeft | Qt::AlignVCenter, m_title);
    }
}

// --- CollapsibleHeader ---

CollapsibleHeader::CollapsibleHeader(Look look, QWidget* parent) : QAbstractButton(parent), m_look(std::move(look))
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(m_look.title);
}

void CollapsibleHeader::setLook(Look look)
{
    m_look = std::move(look);
    update();
}

void CollapsibleHeader::setExpanded(bool expanded, const QString& help)
{
    m_expanded = expanded;
    setToolTip(help);
    update();
}

QSize CollapsibleHeader::sizeHint() const
{
    return {200, 20};
}

void CollapsibleHeader::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QMargins margins = contentsMargins();
    const QRectF content = QRectF(rect()).adjusted(margins.left(), margins.top(), -margins.right(), -margins.bottom());
    const double midY = content.center().y();
    QColor wash = m_look.tint;
    wash.setAlphaF(0.14f);

    // The badge: a circle for flow sections (they have a count), a square
    // for the quick controls.
    const QRectF badge(content.left(), midY - 10, 20, 20);
    if (m_look.count) {
        QPainterPath circle;
        circle.addEllipse(badge);
        painter.fillPath(circle, wash);
    } else {
        painter.fillPath(roundedPath(badge, 5), wash);
    }
    drawSymbol(painter, m_look.symbol, m_look.tint, badge, 10);

    double x = badge.right() + 8;
    const QFont titleFont = MenuBarStyle::font(m_look.titlePoints, QFont::DemiBold);
    const QFontMetrics titleMetrics(titleFont);
    const QString title = m_look.title.toUpper();
    const double chevronLeft = content.right() - 10;
    painter.setFont(titleFont);
    painter.setPen(MenuBarStyle::secondary(palette()));
    const int titleWidth = std::min(titleMetrics.horizontalAdvance(title), int(chevronLeft - x - 48));
    painter.drawText(QRectF(x, content.top(), titleWidth + 1, content.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(title, Qt::ElideRight, titleWidth + 1));
    x += titleWidth + 8;

    if (m_look.count) {
        const QFont countFont = MenuBarStyle::font(10, QFont::DemiBold);
        const QFontMetrics countMetrics(countFont);
        const QString count = QString::number(*m_look.count);
        const QRectF capsule(x, midY - (countMetrics.height() + 2) / 2.0, countMetrics.horizontalAdvance(count) + 12,
                             countMetrics.height() + 2);
        painter.fillPath(roundedPath(capsule, capsule.height() / 2), wash);
        painter.setFont(countFont);
        painter.setPen(m_look.tint);
        painter.drawText(capsule, Qt::AlignCenter, count);
    }

    painter.translate(chevronLeft + 5, midY);
    painter.rotate(chevronAngle());
    drawSymbol(painter, QStringLiteral("chevron.right"), MenuBarStyle::secondary(palette()), QRectF(-5, -5, 10, 10),
               m_look.count ? 9 : 10);
}

// --- MenuPill ---

MenuPill::MenuPill(QWidget* parent) : QToolButton(parent)
{
    setPopupMode(QToolButton::InstantPopup);
    setCursor(Qt::PointingHandCursor);
    setMaximumWidth(maximumPillWidth);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void MenuPill::setPillText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

QSize MenuPill::sizeHint() const
{
    const QFontMetrics metrics(MenuBarStyle::font(12, QFont::Medium));
    // A pixel to spare: the advance is rounded, the drawn text is not.
    const int width = 10 + metrics.horizontalAdvance(m_text) + 1 + 7 + 14 + 6;
    return {std::min(width, int(maximumPillWidth)), metrics.height() + 10};
}

QSize MenuPill::minimumSizeHint() const
{
    const QFontMetrics metrics(MenuBarStyle::font(12, QFont::Medium));
    return {10 + metrics.horizontalAdvance(QStringLiteral("W…W")) + 7 + 14 + 6, metrics.height() + 10};
}

QRectF MenuPill::textRect() const
{
    return QRectF(10, 0, std::max(0, width() - 10 - 7 - 14 - 6), height());
}

QString MenuPill::shownText() const
{
    const QFontMetrics metrics(MenuBarStyle::font(12, QFont::Medium));
    return metrics.elidedText(m_text, Qt::ElideMiddle, int(textRect().width()));
}

void MenuPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect());
    const QColor quaternary = MenuBarStyle::primary(palette(), isEnabled() ? 0.08 : 0.04);
    painter.fillPath(roundedPath(frame, 7), quaternary);
    painter.setPen(QPen(MenuBarStyle::primary(palette(), 0.10), 1));
    painter.drawPath(roundedPath(frame.adjusted(0.5, 0.5, -0.5, -0.5), 7));
    painter.setFont(MenuBarStyle::font(12, QFont::Medium));
    painter.setPen(isEnabled() ? MenuBarStyle::primary(palette()) : MenuBarStyle::tertiary(palette()));
    painter.drawText(textRect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
    const QRectF chevron(frame.right() - 6 - 14, frame.center().y() - 7, 14, 14);
    painter.fillPath(roundedPath(chevron, 4), quaternary);
    drawSymbol(painter, QStringLiteral("chevron.up.chevron.down"), MenuBarStyle::secondary(palette()), chevron, 8);
}

// --- MenuBarDivider ---

MenuBarDivider::MenuBarDivider(double opacity, int indent, QWidget* parent)
    : QWidget(parent), m_opacity(opacity), m_indent(indent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void MenuBarDivider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRect(m_indent, 0, width() - m_indent, 1), MenuBarStyle::primary(palette(), 0.12 * m_opacity));
}

QWidget* menuBarControlRow(const QString& label, QWidget* control, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    auto* text = new QLabel(label, row);
    text->setFont(MenuBarStyle::font(13, QFont::Medium));
    layout->addWidget(text);
    layout->addStretch(1);
    layout->addSpacing(0);
    layout->addWidget(control, 0, Qt::AlignRight | Qt::AlignVCenter);
    return row;
}
