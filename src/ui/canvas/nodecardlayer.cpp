#include "ui/canvas/nodecardlayer.h"

#include "catalog/nodetypeids.h"
#include "catalog/nodetyperegistry.h"
#include "store/viewers/logviewerstore.h"
#include "store/viewers/timeseriesstore.h"
#include "ui/common/canvaspalette.h"
#include "ui/common/coloralpha.h"
#include "ui/common/destructivecolors.h"
#include "ui/canvas/cardfonts.h"
#include "ui/canvas/cardglow.h"
#include "ui/canvas/executionanimator.h"
#include "ui/canvas/portdotlayer.h"
#include "ui/common/iconmap.h"
#include "ui/editor/canvasviewmodel.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

// The glow of the run effects and the selection reaches this far outside
// the card.
constexpr double kEffectMargin = 26;

QPainterPath topRoundedRect(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.moveTo(rect.left(), rect.bottom());
    path.lineTo(rect.left(), rect.top() + radius);
    path.arcTo(QRectF(rect.left(), rect.top(), 2 * radius, 2 * radius), 180, -90);
    path.lineTo(rect.right() - radius, rect.top());
    path.arcTo(QRectF(rect.right() - 2 * radius, rect.top(), 2 * radius, 2 * radius), 90, -90);
    path.lineTo(rect.right(), rect.bottom());
    path.closeSubpath();
    return path;
}

void drawText(QPainter* painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
              Qt::Alignment alignment, bool elide = true)
{
    painter->setFont(font);
    painter->setPen(color);
    const QString shown = elide ? QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width()) : text;
    painter->drawText(rect, alignment | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

QPixmap symbol(const QString& name, const QColor& color, double size)
{
    if (name.isEmpty())
        return {};
    return symbolPixmap(name, color, int(std::ceil(size)), 2.0);
}

} // namespace

NodeCardLayer::VisualState NodeCardLayer::visualState(const NodeExecutionStatus& status)
{
    using K = NodeExecutionStatus::Kind;
    switch (status.kind()) {
    case K::idle: return {VisualStateKind::idle, {}};
    case K::incoming: return {VisualStateKind::incoming, {}};
    case K::running: return {VisualStateKind::running, {}};
    case K::success: return {VisualStateKind::success, {}};
    case K::skipped: return {VisualStateKind::skipped, {}};
    case K::disabled: return {VisualStateKind::disabled, {}};
    case K::failed: return {VisualStateKind::failed, {}};
    case K::deadEnd: return {VisualStateKind::deadEnd, status.text()};
    }
    return {};
}

NodeCardLayer::NodeCardLayer(const WorkflowNode& node, const NodeTypeRegistry& types, const ViewerStores& viewers,
                             QGraphicsItem* parent)
    : QGraphicsObject(parent)
    , m_types(types)
    , m_viewers(viewers)
    , m_nodeID(node.id())
    , m_typeID(node.typeID())
    , m_effects([this] { effectsChanged(); })
{
    setAcceptedMouseButtons(Qt::NoButton);
    m_definition = types.definition(m_typeID);
    if (m_definition)
        configure();
    m_size = defaultNodeSize(node, types);
    setPos(node.position());
    m_effects.model.positionX = node.position().x();
    placePorts();
}

NodeCardLayer::~NodeCardLayer() = default;

void NodeCardLayer::configure()
{
    const NodeTypeDefinition& definition = *m_definition;
    m_isConditionNode = definition.category == NodeCategory::Condition;
    if (definition.id == NodeTypeID::utilityTimeSeriesViewer)
        m_mode = Mode::chartViewer;
    else if (definition.id == NodeTypeID::utilityLogViewer || definition.id == NodeTypeID::utilityFileLogViewer)
        m_mode = Mode::logViewer;
    else if (definition.id == NodeTypeID::note)
        m_mode = Mode::note;
    // The registry caches the answer; a missing tool is looked up on the
    // search path once.
    m_isDependencyUnavailable = !m_types.isDependencyAvailable(definition.id);
    m_headerColor = nodeCategoryColor(definition.category);
    m_headerForeground = nodeCategoryForegroundColor(definition.category);
    if (m_mode == Mode::standard) {
        m_icon = symbol(definition.icon, m_headerForeground.isValid() ? m_headerForeground : QColor(Qt::white), 16);
        m_iconDisabled = symbol(definition.icon, CanvasPalette::current().nodeSecondaryText, 16);
    }
    const CanvasPalette& palette = CanvasPalette::current();
    switch (m_mode) {
    case Mode::chartViewer: m_bodyColor = palette.viewerBody; break;
    case Mode::logViewer: m_bodyColor = rgbUnit(0.1, 0.1, 0.12); break;
    case Mode::note: m_bodyColor = m_headerColor; break;
    case Mode::standard: m_bodyColor = palette.nodeBackground; break;
    }
    for (const PortDefinition& port : definition.inlets())
        m_inputPortLayers.append(new PortDotLayer(port, {}, this));
    for (const PortDefinition& port : definition.outlets())
        m_outputPortLayers.append(new PortDotLayer(port, {}, this));
    if (m_mode == Mode::logViewer || m_mode == Mode::chartViewer)
        m_copyPillFrame = QRectF(0, 0, 0, 0);
}

void NodeCardLayer::setFrame(const QRectF& frame)
{
    if (pos() != frame.topLeft())
        setPos(frame.topLeft());
    m_effects.model.positionX = frame.left();
    if (m_size != frame.size()) {
        prepareGeometryChange();
        m_size = frame.size();
        placePorts();
    }
}

void NodeCardLayer::placePorts()
{
    // The dots ride along with a shake, which moves only what is drawn.
    const double dx = m_portShift;
    for (qsizetype i = 0; i < m_inputPortLayers.size(); ++i)
        m_inputPortLayers[i]->setCentre({dx, kPortTop + kPortPitch * double(i)});
    for (qsizetype i = 0; i < m_outputPortLayers.size(); ++i)
        m_outputPortLayers[i]->setCentre({m_size.width() + dx, kPortTop + kPortPitch * double(i)});
}

void NodeCardLayer::effectsChanged()
{
    const double shift =
        m_effects.presentedPositionX() - m_effects.model.positionX + m_effects.presentedAdditiveX();
    if (shift != m_portShift) {
        m_portShift = shift;
        placePorts();
    }
    QGraphicsObject::update();
}

void NodeCardLayer::update(const WorkflowNode& node, bool isSelected)
{
    if (!m_definition) {
        // A type the catalogue did not know when the card was made: nothing
        // to draw until it does, then a plain grey card without ports.
        m_definition = m_types.definition(m_typeID);
        if (!m_definition)
            return;
    }
    // A standard card draws nothing but its layout and these flags: when
    // none changed (the node only moved, or another card's change synced
    // them all) it keeps its cached picture. Viewers and notes show what
    // their stores hold and are drawn again.
    const StandardCardLayout laidOut = m_standard;
    const bool drawnSelected = m_isSelected;
    const bool drawnDisabled = m_isDisabledNode;
    const bool drawnSkipped = m_skippedBorder;
    m_isSelected = isSelected;
    switch (m_mode) {
    case Mode::chartViewer:
    case Mode::logViewer: layoutViewer(node); break;
    case Mode::note: layoutNote(node); break;
    case Mode::standard: layoutStandard(node); break;
    }
    m_skippedBorder = false;
    const bool pictureKept = m_mode == Mode::standard && m_standard == laidOut
        && m_isSelected == drawnSelected && m_isDisabledNode == drawnDisabled && !drawnSkipped;
    if (!pictureKept)
        QGraphicsObject::update();
    if (m_mode != Mode::note)
        applyVisualState(node.isDisabled() ? NodeExecutionStatus::disabled() : node.executionStatus());
}

void NodeCardLayer::layoutStandard(const WorkflowNode& node)
{
    const QFont annotationFont = cardMonospacedFont(13, QFont::Medium);
    const QFontMetricsF metrics(annotationFont);
    m_standard = StandardCardLayout::compute(node, *m_definition, m_isConditionNode, m_isDependencyUnavailable,
                                             [&](const QString& text) { return metrics.horizontalAdvance(text); });
    m_title = m_standard.title;
    m_isDisabledNode = node.isDisabled();
    m_isCurrentlyDestructive = m_standard.isDestructive;
    m_effects.model.shadowOpacity = m_isDisabledNode ? 0 : 0.2;
    setFrame(QRectF(node.position(), QSizeF(StandardCardLayout::width, m_standard.height)));
    setOpacity(m_standard.opacity);
    m_bodyColor = CanvasPalette::current().nodeBackground;
    m_copyPillFrame = QRectF();
    for (PortDotLayer* dot : m_inputPortLayers)
        dot->setOpacity(m_isDisabledNode ? 0.8 : 1);
    for (PortDotLayer* dot : m_outputPortLayers)
        dot->setOpacity(m_isDisabledNode ? 0.8 : 1);
}

void NodeCardLayer::layoutViewer(const WorkflowNode& node)
{
    const int inlets = int(m_inputPortLayers.size());
    const int outlets = int(m_outputPortLayers.size());
    QSizeF size;
    if (m_mode == Mode::chartViewer) {
        size = ViewerBodies::viewerNodeSize(node, ViewerBodies::chartDefaultWidth, ViewerBodies::chartDefaultHeight);
        const auto points = m_viewers.timeSeries->points(m_nodeID);
        m_chart = ViewerBodies::chart(node, points, inlets, outlets);
        m_chartPaths = ViewerBodies::chartPaths(points, m_chart->yMin, m_chart->yMax, m_chart->area.width(),
                                                m_chart->area.height());
        m_viewerTitle = m_chart->title;
    } else {
        size = ViewerBodies::viewerNodeSize(node, ViewerBodies::logDefaultWidth, ViewerBodies::logDefaultHeight);
        const bool isFile = m_typeID == NodeTypeID::utilityFileLogViewer;
        m_log = ViewerBodies::logViewer(node, isFile ? m_viewers.fileLogs->fileName(m_nodeID) : std::nullopt,
                                        inlets, outlets);
        m_logText = isFile ? m_viewers.fileLogs->displayText(m_nodeID, m_log->fontSize)
                           : m_viewers.logs->cardText(m_nodeID, m_log->fontSize);
        m_viewerTitle = m_log->title;
        layOutLogText();
    }
    m_title = m_viewerTitle;
    m_isDisabledNode = node.isDisabled();
    setFrame(QRectF(node.position(), size));
    m_copyPillFrame = QRectF(size.width() - 52, 7, 42, 20);
}

void NodeCardLayer::layoutNote(const WorkflowNode& node)
{
    m_note = ViewerBodies::note(node);
    if (m_note->color) {
        m_bodyColor = *m_note->color;
        m_headerColor = *m_note->color;
    }
    m_title = m_note->text.text.section(QLatin1Char('\n'), 0, 0);
    setFrame(QRectF(node.position(), QSizeF(m_note->width, m_note->height)));
    layOutNoteText();
}

bool NodeCardLayer::applyVisualState(const NodeExecutionStatus& status)
{
    const VisualState state = visualState(status);
    if (state == m_lastVisualState)
        return false;
    m_lastVisualState = state;
    for (PortDotLayer* dot : m_outputPortLayers) {
        dot->effects().animations.remove(QStringLiteral("portDeadEndGlow"));
        dot->effects().model.shadowOpacity = 0;
        dot->QGraphicsEllipseItem::update();
    }
    switch (state.kind) {
    case VisualStateKind::idle:
    case VisualStateKind::disabled: ExecutionAnimator::stopAll(m_effects); break;
    case VisualStateKind::incoming: break;
    case VisualStateKind::running: ExecutionAnimator::animateRunning(m_effects, m_headerColor); break;
    case VisualStateKind::success: ExecutionAnimator::animateSuccess(m_effects, m_headerColor); break;
    case VisualStateKind::failed: ExecutionAnimator::animateFailure(m_effects); break;
    case VisualStateKind::skipped:
        ExecutionAnimator::stopAll(m_effects);
        m_skippedBorder = true;
        break;
    case VisualStateKind::deadEnd:
        ExecutionAnimator::animateDeadEnd(m_effects);
        for (PortDotLayer* dot : m_outputPortLayers) {
            if (dot->portDefinition().id == state.text) {
                ExecutionAnimator::animatePortDeadEnd(dot->effects());
                break;
            }
        }
        break;
    }
    QGraphicsObject::update();
    return true;
}

void NodeCardLayer::flashCopied()
{
    m_copyPillText = QStringLiteral("Copied!");
    m_copyPillFlashing = true;
    QGraphicsObject::update();
    // The pill reads "Copied!" for 800 ms of the card's animation clock.
    auto hold = std::make_unique<QVariantAnimation>();
    hold->setStartValue(1.0);
    hold->setEndValue(1.0);
    hold->setDuration(800);
    m_effects.animations.add(QStringLiteral("copyFlash"), QStringLiteral("copyFlash"), std::move(hold),
                             KeyedAnimations::Options{.ended = [this] {
                                 m_copyPillText = QStringLiteral("Copy");
                                 m_copyPillFlashing = false;
                                 QGraphicsObject::update();
                             }});
}

void NodeCardLayer::playEntranceGlow(double delay)
{
    ExecutionAnimator::animateEntrance(m_effects, delay);
}

QRectF NodeCardLayer::boundingRect() const
{
    return QRectF(QPointF(0, 0), m_size).adjusted(-kEffectMargin, -kEffectMargin, kEffectMargin, kEffectMargin);
}

QPainterPath NodeCardLayer::shape() const
{
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), m_size), kCornerRadius, kCornerRadius);
    return path;
}

// --- painting ---------------------------------------------------------------

void NodeCardLayer::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    if (!m_definition)
        return;
    ++m_renderCount;
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::TextAntialiasing);
    // Shakes and arrivals move, fade and scale only what is drawn.
    const double shakeX =
        m_effects.presentedPositionX() - m_effects.model.positionX + m_effects.presentedAdditiveX();
    const double scale = m_effects.presentedScale();
    painter->translate(shakeX, m_effects.presentedTranslationY());
    if (scale != 1.0) {
        const QPointF centre(m_size.width() / 2, m_size.height() / 2);
        painter->translate(centre);
        painter->scale(scale, scale);
        painter->translate(-centre);
    }
    painter->setOpacity(painter->opacity() * std::clamp(m_effects.presentedOpacity(), 0.0, 1.0));

    const QRectF card(QPointF(0, 0), m_size);
    paintEffects(painter, card);
    switch (m_mode) {
    case Mode::standard: paintStandardBody(painter); break;
    case Mode::note: paintNote(painter); break;
    case Mode::logViewer:
        paintViewerChrome(painter);
        paintLog(painter);
        break;
    case Mode::chartViewer:
        paintViewerChrome(painter);
        paintChart(painter);
        break;
    }
    // The run effects' outline: the card's own border, corner radius 10.
    const double borderWidth = m_effects.presentedBorderWidth();
    const QColor borderColor = m_effects.presentedBorderColor();
    if (borderWidth > 0.01 && borderColor.alpha() > 0) {
        // Drawn at every frame while it animates: from its image then.
        if (!m_effects.animations.isRunning())
            CardGlow::paintOutline(*painter, card, m_effects.model.cornerRadius, borderColor, borderWidth);
        else
            CardGlow::paintOutlineCached(*painter, card, m_effects.model.cornerRadius, borderColor, borderWidth);
    }
}

void NodeCardLayer::paintEffects(QPainter* painter, const QRectF& card)
{
    const CardGlow::Look look{card.size(), m_effects.model.cornerRadius, m_effects.model.shadowColor,
                              m_effects.model.shadowRadius};
    // The resting shadow is drawn as it is; a run effect's glow is drawn at
    // every frame while it animates, from its image.
    if (!m_effects.animations.isRunning())
        CardGlow::paintRings(*painter, card, look, m_effects.presentedShadowOpacity(), m_effects.model.shadowOffset);
    else
        CardGlow::paintCached(*painter, card, look, m_effects.presentedShadowOpacity(), m_effects.model.shadowOffset);
}

void NodeCardLayer::paintSelection(QPainter* painter, double cornerRadius, double strokeAlpha)
{
    if (!m_isSelected)
        return;
    const QRectF glow = QRectF(QPointF(0, 0), m_size).adjusted(-4, -4, 4, 4);
    CardGlow::paintCached(*painter, glow, CardGlow::Look{glow.size(), cornerRadius, m_headerColor, 12}, 1.0);
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(withOpacity(m_headerColor, strokeAlpha), 4));
    painter->drawRoundedRect(glow.adjusted(2, 2, -2, -2), cornerRadius, cornerRadius);
}

void NodeCardLayer::paintResizeHandle(QPainter* painter, const QColor& color)
{
    painter->save();
    painter->translate(m_size.width() - 16, m_size.height() - 16);
    painter->setPen(QPen(color, 1));
    for (const QLineF& stroke : ViewerBodies::resizeStrokes())
        painter->drawLine(stroke);
    painter->restore();
}

void NodeCardLayer::paintPortLabels(QPainter* painter, bool dimmed)
{
    const QFont font = cardFont(10);
    const QColor color = withOpacity(CanvasPalette::current().portLabelText,
                                   CanvasPalette::current().portLabelText.alphaF() * (dimmed ? 0.8 : 1.0));
    for (const PortDotLayer* dot : m_inputPortLayers)
        drawText(painter, QRectF(dot->pos() + QPointF(12, -7), QSizeF(80, 14)), dot->portDefinition().label, font,
                 color, Qt::AlignLeft);
    for (const PortDotLayer* dot : m_outputPortLayers)
        drawText(painter, QRectF(dot->pos() + QPointF(-92, -7), QSizeF(80, 14)), dot->portDefinition().label, font,
                 color, Qt::AlignRight);
}

void NodeCardLayer::paintStandardBody(QPainter* painter)
{
    const QTransform world = painter->worldTransform();
    // Only the frames of a run effect, drawn at full opacity without a
    // rotation, take the image: source-over is associative, so the image
    // drawn over the canvas is the body drawn over it.
    const bool framesOfAnEffect = m_effects.animations.isRunning() && CardGlow::drawnAtImageScale(world)
                                  && painter->opacity() >= 1.0 - 1e-9;
    if (!framesOfAnEffect) {
        m_bodyImage = QImage();
        paintStandard(painter);
        return;
    }
    // The image is made in device pixels and put on whole ones (the card's
    // corner snapped to the nearest), so it is as sharp as the body drawn
    // directly and a move by a fraction of a pixel (a pan, a shake) draws
    // the same image again.
    const double ratio = CardGlow::devicePixelRatio(*painter);
    const QPointF corner = CardGlow::snappedToDevicePixels(QPointF(world.dx(), world.dy()), ratio);
    const BodyImageKey key{m_standard, m_size, m_isSelected, m_isDisabledNode, m_skippedBorder, m_portShift,
                           m_headerColor, m_headerForeground, &CanvasPalette::current(),
                           CanvasPalette::currentIsDark(), m_icon.cacheKey(), world.m11(), world.m22(), ratio};
    // The selection's glow reaches outside the card: whole device pixels.
    const double padX = std::ceil(kEffectMargin * key.scaleX * ratio) / ratio;
    const double padY = std::ceil(kEffectMargin * key.scaleY * ratio) / ratio;
    if (m_bodyImage.isNull() || !(key == m_bodyImageKey)) {
        const QSize pixels(int(std::ceil((m_size.width() * key.scaleX + 2 * padX) * ratio)),
                           int(std::ceil((m_size.height() * key.scaleY + 2 * padY) * ratio)));
        m_bodyImage = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_bodyImage.setDevicePixelRatio(ratio);
        m_bodyImage.fill(Qt::transparent);
        QPainter body(&m_bodyImage);
        body.setRenderHints(painter->renderHints());
        body.setTransform(QTransform(key.scaleX, 0, 0, key.scaleY, padX, padY));
        paintStandard(&body);
        body.end();
        m_bodyImageKey = key;
        ++m_bodyImagesMade;
    }
    painter->save();
    painter->setWorldTransform(QTransform());
    painter->drawImage(corner - QPointF(padX, padY), m_bodyImage);
    painter->restore();
}

void NodeCardLayer::paintStandard(QPainter* painter)
{
    const CanvasPalette& palette = CanvasPalette::current();
    const QRectF card(QPointF(0, 0), m_size);
    const StandardCardLayout& layout = m_standard;
    const bool disabled = m_isDisabledNode;

    paintSelection(painter, 11, 0.5);
    QPainterPath body;
    body.addRoundedRect(card, kCornerRadius, kCornerRadius);
    painter->fillPath(body, disabled ? withOpacity(palette.nodeBackground, palette.nodeBackground.alphaF() * 0.55)
                                     : palette.nodeBackground);
    painter->save();
    painter->setClipPath(body);
    painter->fillPath(topRoundedRect(layout.headerFrame, kCornerRadius),
                      disabled ? rgbUnit(0.5, 0.5, 0.5, 0.12) : m_headerColor);
    painter->restore();

    QPen border;
    if (m_isSelected)
        border = QPen(withOpacity(m_headerColor, 0.6), 1);
    else if (m_skippedBorder)
        border = QPen(rgbUnit(0.5, 0.5, 0.5, 0.3), 1);
    else
        border = QPen(disabled ? palette.nodeDisabledBorder : palette.nodeBorder, 0.5);
    painter->setPen(border);
    painter->setBrush(Qt::NoBrush);
    const double inset = border.widthF() / 2;
    painter->drawRoundedRect(card.adjusted(inset, inset, -inset, -inset), kCornerRadius, kCornerRadius);

    // Header: icon, title, accent dot or badge.
    const QPixmap& icon = disabled ? m_iconDisabled : m_icon;
    if (!icon.isNull()) {
        painter->setOpacity(painter->opacity() * (disabled ? 0.55 : 1));
        painter->drawPixmap(layout.iconFrame, icon, icon.rect());
        painter->setOpacity(painter->opacity() / (disabled ? 0.55 : 1));
    }
    const QColor titleColor = disabled ? withOpacity(palette.nodeTitleText, 0.75) : m_headerForeground;
    drawText(painter, layout.titleFrame, layout.title, cardFont(12, QFont::DemiBold), titleColor, Qt::AlignLeft);
    if (layout.showsAccentDot) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(withOpacity(m_headerForeground, 0.75));
        painter->drawEllipse(layout.accentDotFrame);
    } else {
        const bool showsDisabled = layout.showsDisabledBadge;
        painter->setPen(Qt::NoPen);
        painter->setBrush(showsDisabled ? QColor(142, 142, 147) : DestructiveColor::red(CanvasPalette::currentIsDark()));
        painter->drawEllipse(layout.badgeFrame);
        const QPixmap badge = symbol(showsDisabled ? QStringLiteral("line.diagonal")
                                                   : QStringLiteral("exclamationmark.triangle.fill"),
                                     Qt::white, 9);
        if (!badge.isNull())
            painter->drawPixmap(layout.badgeIconFrame, badge, badge.rect());
    }

    paintPortLabels(painter, disabled);

    const double textOpacity = disabled ? 0.45 : 1;
    if (layout.subtitle)
        drawText(painter, layout.subtitleFrame, *layout.subtitle, cardFont(10),
                 withOpacity(palette.nodeSecondaryText, palette.nodeSecondaryText.alphaF() * textOpacity), Qt::AlignLeft);
    if (layout.footer)
        drawText(painter, layout.footerFrame, *layout.footer, cardMonospacedFont(10),
                 withOpacity(palette.nodeSecondaryText, palette.nodeSecondaryText.alphaF() * textOpacity), Qt::AlignLeft);
    if (layout.unavailableText)
        drawText(painter, layout.unavailableFrame, *layout.unavailableText, cardFont(9, QFont::DemiBold),
                 rgbUnit(1.0, 0.65, 0.2), Qt::AlignHCenter, false);
    if (layout.annotation) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(rgbUnit(0.08, 0.08, 0.1, 0.9));
        painter->drawRoundedRect(layout.annotationBadgeFrame, 4, 4);
        drawText(painter, layout.annotationTextFrame.translated(layout.annotationBadgeFrame.topLeft()),
                 *layout.annotation, cardMonospacedFont(13, QFont::Medium), rgbUnit(0.55, 0.85, 0.55), Qt::AlignHCenter,
                 false);
    }
}

void NodeCardLayer::paintViewerChrome(QPainter* painter)
{
    const CanvasPalette& palette = CanvasPalette::current();
    const bool isChart = m_mode == Mode::chartViewer;
    const QRectF card(QPointF(0, 0), m_size);
    const ViewerBodies::Chrome chrome = ViewerBodies::chrome(m_size.width(), m_size.height(),
                                                             int(m_inputPortLayers.size()),
                                                             int(m_outputPortLayers.size()));
    paintSelection(painter, 11, 0.5);
    QPainterPath body;
    body.addRoundedRect(card, kCornerRadius, kCornerRadius);
    painter->fillPath(body, isChart ? palette.viewerBody : rgbUnit(0.1, 0.1, 0.12));
    painter->save();
    painter->setClipPath(body);
    painter->fillPath(topRoundedRect(chrome.titleBar, kCornerRadius),
                      isChart ? palette.viewerTitleBar : rgbUnit(0.18, 0.18, 0.2));
    painter->restore();
    const QPen border = m_isSelected ? QPen(withOpacity(m_headerColor, 0.6), 1)
                                     : QPen(isChart ? palette.viewerBorder : rgbUnit(1, 1, 1, 0.08), 0.5);
    painter->setPen(border);
    painter->setBrush(Qt::NoBrush);
    const double inset = border.widthF() / 2;
    painter->drawRoundedRect(card.adjusted(inset, inset, -inset, -inset), kCornerRadius, kCornerRadius);

    const QColor inactive = isChart ? palette.viewerStoplightInactive : rgbUnit(0.35, 0.35, 0.35);
    const QColor stoplights[3] = {rgbUnit(1.0, 0.37, 0.34), inactive, inactive};
    painter->setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        painter->setBrush(stoplights[i]);
        painter->drawEllipse(chrome.stoplights[i]);
    }
    const QColor secondary = isChart ? palette.viewerSecondaryText : rgbUnit(0.6, 0.6, 0.62);
    drawText(painter, chrome.titleLabel, m_viewerTitle, cardFont(11, QFont::Medium), secondary, Qt::AlignHCenter);

    // The pill turns the fixed light colour while it says "Copied!".
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_copyPillFlashing ? rgbUnit(1, 1, 1, 0.14) : (isChart ? palette.viewerPill : rgbUnit(1, 1, 1, 0.08)));
    painter->drawRoundedRect(chrome.copyPill, 4, 4);
    drawText(painter, chrome.copyPillText.translated(chrome.copyPill.topLeft()), m_copyPillText,
             cardFont(10, QFont::Medium), isChart ? palette.viewerSecondaryText : rgbUnit(0.55, 0.55, 0.57),
             Qt::AlignHCenter, false);

    paintPortLabels(painter, false);
    paintResizeHandle(painter, isChart ? palette.viewerGrid : rgbUnit(1, 1, 1, 0.15));
}

void NodeCardLayer::paintChart(QPainter* painter)
{
    if (!m_chart)
        return;
    const CanvasPalette& palette = CanvasPalette::current();
    const ViewerBodies::Chart& chart = *m_chart;
    painter->save();
    painter->translate(chart.area.topLeft());
    painter->setClipRect(QRectF(QPointF(0, 0), chart.area.size()));
    painter->setPen(QPen(palette.viewerGrid, 0.5));
    for (const QLineF& line : m_chartPaths.grid)
        painter->drawLine(line);
    if (!m_chartPaths.fill.isEmpty()) {
        QLinearGradient fill(0, 0, 0, chart.area.height());
        fill.setColorAt(0, withOpacity(palette.chartAccent, 0.22));
        fill.setColorAt(1, withOpacity(palette.chartAccent, 0));
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawPolygon(m_chartPaths.fill);
        QPen line(palette.chartAccent, 1.5);
        line.setJoinStyle(Qt::RoundJoin);
        line.setCapStyle(Qt::RoundCap);
        painter->setPen(line);
        painter->setBrush(Qt::NoBrush);
        painter->drawPolyline(m_chartPaths.line);
    }
    painter->restore();
    drawText(painter, chart.yMaxLabel, chart.yMaxText, cardMonospacedFont(10, QFont::Medium),
             palette.viewerSecondaryText, Qt::AlignLeft, false);
    drawText(painter, chart.yMinLabel, chart.yMinText, cardMonospacedFont(10, QFont::Medium),
             palette.viewerSecondaryText, Qt::AlignLeft, false);
    drawText(painter, chart.valueLabel, chart.valueText, cardMonospacedFont(11, QFont::Medium), palette.chartAccent,
             Qt::AlignRight, false);
}

void NodeCardLayer::layOutLogText()
{
    m_logPieces.clear();
    if (!m_log)
        return;
    const QRectF content = m_log->content;
    m_logFont = cardMonospacedFont(m_logText.fontSize > 0 ? m_logText.fontSize : m_log->fontSize);
    const QFontMetricsF metrics(m_logFont);
    const double lineHeight = m_logText.lineHeight > 0 ? m_logText.lineHeight : metrics.height();
    // Runs carry their colours; lines wrap at the content width and the text
    // stops (as a terminal scrolled to its top) where the card ends.
    double y = content.top();
    double x = content.left();
    const QColor base = rgbUnit(0.85, 0.85, 0.87);
    const double baseline = metrics.ascent() + (lineHeight - metrics.height()) / 2;
    for (const StyledRun& run : m_logText.runs) {
        const QStringList pieces = run.text.split(QLatin1Char('\n'));
        for (qsizetype p = 0; p < pieces.size() && y < content.bottom(); ++p) {
            if (p > 0) {
                y += lineHeight;
                x = content.left();
            }
            QString rest = pieces[p];
            while (!rest.isEmpty() && y < content.bottom()) {
                const double room = content.right() - x;
                int fits = 0;
                double width = 0;
                while (fits < rest.size()) {
                    const double advance = metrics.horizontalAdvance(rest.at(fits));
                    if (width + advance > room && (fits > 0 || x > content.left()))
                        break;
                    width += advance;
                    ++fits;
                }
                if (fits == 0) {
                    y += lineHeight;
                    x = content.left();
                    continue;
                }
                m_logPieces.append({QPointF(x, y + baseline), rest.left(fits), run.color.value_or(base)});
                x += width;
                rest = rest.mid(fits);
                if (!rest.isEmpty()) {
                    y += lineHeight;
                    x = content.left();
                }
            }
        }
        if (y >= content.bottom())
            break;
    }
}

void NodeCardLayer::paintLog(QPainter* painter)
{
    if (!m_log)
        return;
    painter->save();
    painter->setClipRect(m_log->content);
    painter->setFont(m_logFont);
    for (const LogPiece& piece : std::as_const(m_logPieces)) {
        painter->setPen(piece.color);
        painter->drawText(piece.at, piece.text);
    }
    painter->restore();
}

void NodeCardLayer::layOutNoteText()
{
    m_noteLayouts.clear();
    if (!m_note)
        return;
    const ViewerBodies::Note& note = *m_note;
    double y = note.textFrame.top();
    qsizetype start = 0;
    const QFont base = cardFont(13);
    for (const QString& paragraph : note.text.text.split(QLatin1Char('\n'))) {
        auto layout = std::make_unique<QTextLayout>(paragraph, base);
        QList<QTextLayout::FormatRange> formats;
        for (const QTextLayout::FormatRange& range : note.text.formats) {
            const qsizetype from = std::max<qsizetype>(range.start, start);
            const qsizetype to = std::min<qsizetype>(range.start + range.length, start + paragraph.size());
            if (from < to)
                formats.append({int(from - start), int(to - from), range.format});
        }
        layout->setFormats(formats);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout->setTextOption(option);
        layout->beginLayout();
        double height = 0;
        while (true) {
            QTextLine line = layout->createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(note.textFrame.width());
            line.setLeadingIncluded(true);
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
        layout->endLayout();
        m_noteLayouts.emplace_back(std::move(layout), y);
        y += height;
        start += paragraph.size() + 1;
        if (y > note.textFrame.bottom())
            break;
    }
}

void NodeCardLayer::paintNote(QPainter* painter)
{
    if (!m_note)
        return;
    const ViewerBodies::Note& note = *m_note;
    const QRectF card(QPointF(0, 0), m_size);
    paintSelection(painter, 9, 0.6);
    QPainterPath body;
    body.addRoundedRect(card, 6, 6);
    painter->fillPath(body, m_bodyColor);
    if (m_isSelected) {
        painter->setPen(QPen(ViewerBodies::noteInk(0.3), 1.5));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(card.adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
    }

    painter->save();
    painter->setClipRect(note.textFrame);
    for (const auto& [layout, top] : m_noteLayouts)
        layout->draw(painter, QPointF(note.textFrame.left(), top));
    painter->restore();

    if (note.showsFade) {
        QLinearGradient fade(0, note.fadeFrame.top(), 0, note.fadeFrame.bottom());
        fade.setColorAt(0, withOpacity(m_bodyColor, 0));
        fade.setColorAt(1, withOpacity(m_bodyColor, 1));
        painter->save();
        painter->setClipPath(body);
        painter->fillRect(note.fadeFrame, fade);
        painter->restore();
    }
    paintResizeHandle(painter, ViewerBodies::noteInk(0.35));
}
