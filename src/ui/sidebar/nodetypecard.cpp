#include "ui/sidebar/nodetypecard.h"

#include "ui/common/devicepixels.h"
#include "ui/common/destructivecolors.h"
#include "ui/common/themecolor.h"
#include "ui/library/libraryenvironment.h"
#include "ui/sidebar/nodedragpreview.h"
#include "ui/sidebar/sidebarstyle.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>
#include <QTextLayout>
#include <QVariantAnimation>

using namespace SidebarStyle;

namespace {

constexpr int kInset = 8;
constexpr int kTile = 32;
constexpr int kGap = 10;
constexpr int kGlyph = 10;

QColor mix(const QColor& a, const QColor& b, double t)
{
    const QColor from = a.toRgb();
    const QColor to = b.toRgb();
    auto lerp = [t](float x, float y) { return float(x + (y - x) * t); };
    return QColor::fromRgbF(lerp(from.redF(), to.redF()), lerp(from.greenF(), to.greenF()),
                            lerp(from.blueF(), to.blueF()), lerp(from.alphaF(), to.alphaF()));
}

// Lines of `text` in `font` within `width`; at most `maxLines` when given,
// the last one cut at its end.
struct Lines {
    QStringList lines;
    // The same lines with their glyphs laid out once, for painting.
    QList<QStaticText> staticLines;
    double lineHeight = 0;
    double lastWidth = 0;
};

Lines wrap(const QString& text, const QFont& font, double width, int maxLines)
{
    Lines result;
    const QFontMetricsF metrics(font);
    result.lineHeight = metrics.height();
    if (text.isEmpty() || width <= 0)
        return result;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (maxLines > 0 && result.lines.size() == maxLines - 1) {
            // The last allowed line takes the rest, cut at its end.
            const QString rest = text.mid(line.textStart()).simplified();
            result.lines.append(metrics.elidedText(rest, Qt::ElideRight, width));
            result.lastWidth = metrics.horizontalAdvance(result.lines.last());
            break;
        }
        result.lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
        result.lastWidth = line.naturalTextWidth();
    }
    layout.endLayout();
    for (const QString& line : result.lines) {
        QStaticText prepared(line);
        prepared.setTextFormat(Qt::PlainText);
        prepared.prepare(QTransform(), font);
        result.staticLines.append(prepared);
    }
    return result;
}

class WarningGlyph final : public QWidget {
public:
    explicit WarningGlyph(QWidget* parent) : QWidget(parent)
    {
        setFixedSize(kGlyph, kGlyph);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        drawSymbol(painter, QStringLiteral("exclamationmark.triangle.fill"), DestructiveColor::red(palette()),
                   QRectF(rect()), kGlyph);
    }
};

}  // namespace

struct NodeTypeCard::TextLayout {
    Lines name;
    Lines description;
    int height = 0;
};

NodeTypeCard::Look NodeTypeCard::look(bool dark, bool hovered, const QColor& primary)
{
    if (dark)
        return hovered ? Look{withOpacityScaled(primary, 0.07), withOpacityScaled(primary, 0.10)}
                       : Look{withOpacityScaled(primary, 0.03), QColor(Qt::transparent)};
    const QColor black(Qt::black);
    return hovered ? Look{withOpacityScaled(black, 0.09), withOpacityScaled(black, 0.14)}
                   : Look{withOpacityScaled(black, 0.05), withOpacityScaled(black, 0.09)};
}

NodeTypeCard::NodeTypeCard(const NodeTypeDefinition& definition, QWidget* parent)
    : QWidget(parent), m_definition(definition), m_hoverAnimation(new QVariantAnimation(this))
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::OpenHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setAccessibleName(definition.name);
    setAccessibleDescription(definition.description);
    m_hoverAnimation->setDuration(kHoverMilliseconds);
    m_hoverAnimation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_hoverProgress = value.toDouble();
        update();
    });
    if (definition.isDestructive) {
        m_warning = new WarningGlyph(this);
        m_warning->setAccessibleName(QStringLiteral("Destructive action \u2014 ") + definition.name);
    }
}

void NodeTypeCard::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    m_hoverAnimation->stop();
    m_hoverAnimation->setStartValue(m_hoverProgress);
    m_hoverAnimation->setEndValue(hovered ? 1.0 : 0.0);
    m_hoverAnimation->start();
}

NodeTypeCard::Look NodeTypeCard::currentLook() const
{
    const bool dark = paletteIsDark(palette());
    const QColor ink = primary(palette());
    const Look rest = look(dark, false, ink);
    const Look hover = look(dark, true, ink);
    if (m_hoverProgress <= 0)
        return rest;
    if (m_hoverProgress >= 1)
        return hover;
    // The dark resting outline is clear: fade the hover outline's alpha in.
    const QColor restBorder = rest.border.alpha() == 0 ? withOpacityScaled(hover.border, 0) : rest.border;
    return {mix(rest.fill, hover.fill, m_hoverProgress), mix(restBorder, hover.border, m_hoverProgress)};
}

NodeTypeCard::~NodeTypeCard() = default;

const NodeTypeCard::TextLayout& NodeTypeCard::layoutText(int width) const
{
    // Layouts ask at a couple of widths in turn (with and without a scroll
    // bar): a few are kept.
    if (const auto it = m_layouts.find(width); it != m_layouts.end())
        return *it->second;
    if (m_layouts.size() >= 4)
        m_layouts.clear();
    TextLayout& layout = *m_layouts.emplace(width, std::make_unique<TextLayout>()).first->second;
    const double textWidth = width - kInset - kTile - kGap - kInset;
    const QFont base = QApplication::font();
    // The name wraps freely; the glyph follows its last line.
    layout.name = wrap(m_definition.name, sized(base, 13, QFont::Medium),
                       textWidth - (m_definition.isDestructive ? kGlyph + 4 : 0), 0);
    layout.description = wrap(m_definition.description, sized(base, 11), textWidth, 2);
    const double text = layout.name.lines.size() * layout.name.lineHeight
        + (layout.description.lines.isEmpty() ? 0 : 2 + layout.description.lines.size() * layout.description.lineHeight);
    layout.height = kInset + int(std::ceil(std::max<double>(kTile, text))) + kInset;
    return layout;
}

int NodeTypeCard::heightForWidth(int width) const
{
    return layoutText(width).height;
}

QSize NodeTypeCard::sizeHint() const
{
    const int width = std::max(this->width(), 200);
    return {200, heightForWidth(width)};
}

void NodeTypeCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeWarning();
}

void NodeTypeCard::placeWarning()
{
    if (!m_warning)
        return;
    const TextLayout& layout = layoutText(width());
    const double textHeight = layout.name.lines.size() * layout.name.lineHeight
        + (layout.description.lines.isEmpty() ? 0 : 2 + layout.description.lines.size() * layout.description.lineHeight);
    const double top = (height() - textHeight) / 2;
    const double lastLineTop = top + std::max<qsizetype>(0, layout.name.lines.size() - 1) * layout.name.lineHeight;
    m_warning->move(int(kInset + kTile + kGap + layout.name.lastWidth + 4),
                    int(lastLineTop + (layout.name.lineHeight - kGlyph) / 2));
}

void NodeTypeCard::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        m_layouts.clear();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

void NodeTypeCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const Look current = currentLook();
    // The edge on whole device pixels at every scale: a one-point line half
    // way into a pixel is a second, half-tone row.
    // The fill reaches the edge and the line lies inside it, so the edge is
    // one ink, not the line half over the page and half over the fill.
    const double line = DevicePixels::penWidth(painter, 1);
    QPainterPath card;
    card.addRoundedRect(DevicePixels::snapped(painter, QRectF(rect())), 8, 8);
    painter.fillPath(card, current.fill);
    if (current.border.alpha() > 0) {
        painter.setPen(QPen(current.border, line));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(DevicePixels::strokeInside(painter, QRectF(rect()), line), 8 - line / 2, 8 - line / 2);
    }

    const QRectF tile(kInset, (height() - kTile) / 2.0, kTile, kTile);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, 7, 7);
    const bool destructive = m_definition.isDestructive;
    const QColor red = DestructiveColor::red(palette());
    painter.fillPath(tilePath, destructive ? DestructiveColor::fill(palette()) : nodeCategoryColor(m_definition.category));
    drawSymbol(painter, m_definition.icon, destructive ? red : nodeCategoryForegroundColor(m_definition.category), tile,
               15);

    const TextLayout& layout = layoutText(width());
    const double left = kInset + kTile + kGap;
    const double textWidth = width() - left - kInset;
    const double textHeight = layout.name.lines.size() * layout.name.lineHeight
        + (layout.description.lines.isEmpty() ? 0 : 2 + layout.description.lines.size() * layout.description.lineHeight);
    double y = (height() - textHeight) / 2;
    const QFont base = QApplication::font();
    painter.setFont(sized(base, 13, QFont::Medium));
    painter.setPen(primary(palette()));
    for (const QStaticText& line : layout.name.staticLines) {
        painter.drawStaticText(QPointF(left, y), line);
        y += layout.name.lineHeight;
    }
    y += 2;
    painter.setFont(sized(base, 11));
    painter.setPen(secondary(palette()));
    for (const QStaticText& line : layout.description.staticLines) {
        painter.drawStaticText(QPointF(left, y), line);
        y += layout.description.lineHeight;
    }
    Q_UNUSED(textWidth);
}

void NodeTypeCard::enterEvent(QEnterEvent* event)
{
    setHovered(true);
    QWidget::enterEvent(event);
}

void NodeTypeCard::leaveEvent(QEvent* event)
{
    setHovered(false);
    QWidget::leaveEvent(event);
}

QMimeData* NodeTypeCard::createMimeData() const
{
    // The type's id as plain text: what the canvas reads on a drop.
    auto* data = new QMimeData;
    data->setText(m_definition.id);
    return data;
}

QPixmap NodeTypeCard::dragPixmap() const
{
    const NodeDragPreview preview(m_definition, kPreviewWidth, kPreviewCornerRadius);
    return preview.render(paletteIsDark(palette()), devicePixelRatioF());
}

QPoint NodeTypeCard::dragHotSpot() const
{
    // The canvas places a dropped node 110 left of and 17 above the drop
    // point: holding the preview there lands the card where it was shown.
    const NodeDragPreview preview(m_definition, kPreviewWidth, kPreviewCornerRadius);
    const int margin = NodeDragPreview::shadowMargin();
    if (preview.isNote())
        return {margin + preview.size().width() / 2, margin + preview.size().height() / 2};
    return {margin + 110, margin + 17};
}

void NodeTypeCard::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        m_pressPoint = event->position().toPoint();
    }
    QWidget::mousePressEvent(event);
}

void NodeTypeCard::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed || !(event->buttons() & Qt::LeftButton)
        || (event->position().toPoint() - m_pressPoint).manhattanLength() < QApplication::startDragDistance()) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    m_pressed = false;
    auto* drag = new QDrag(this);
    drag->setMimeData(createMimeData());
    drag->setPixmap(dragPixmap());
    drag->setHotSpot(dragHotSpot());
    drag->exec(Qt::CopyAction);
    // The palette does nothing when the drag ends: the drop is the canvas's.
    setHovered(false);
}
