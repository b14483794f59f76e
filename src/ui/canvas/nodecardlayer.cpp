#include "ui/canvas/nodecardlayer.h"

#include "catalog/nodetyperegistry.h"
#include "ui/canvas/canvaspalette.h"
#include "ui/canvas/portdotlayer.h"
#include "ui/editor/canvasviewmodel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPauseAnimation>
#include <QSequentialAnimationGroup>
#include <QTimer>
#include <QVariantAnimation>

namespace {

constexpr double kGlowMargin = 14;

QFont titleFont()
{
    QFont font;
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont smallFont()
{
    QFont font;
    font.setPixelSize(11);
    return font;
}

}  // namespace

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

NodeCardLayer::NodeCardLayer(const WorkflowNode& node, const NodeTypeRegistry& types, QGraphicsItem* parent)
    : QGraphicsObject(parent), m_types(types), m_nodeID(node.id()), m_typeID(node.typeID())
{
    setAcceptedMouseButtons(Qt::NoButton);
    m_isNote = m_typeID == u"note";
    m_definition = types.definition(m_typeID);
    if (const auto& definition = m_definition) {
        m_categoryColor = nodeCategoryColor(definition->category);
        m_categoryForeground = nodeCategoryForegroundColor(definition->category);
        for (const PortDefinition& port : definition->inlets())
            m_inputPortLayers.append(new PortDotLayer(port, {}, this));
        for (const PortDefinition& port : definition->outlets())
            m_outputPortLayers.append(new PortDotLayer(port, {}, this));
    } else {
        m_categoryColor = QColor(128, 128, 128);
        m_categoryForeground = Qt::white;
    }
    m_size = defaultNodeSize(node, types);
    setPos(node.position());
    placePorts();
}

NodeCardLayer::~NodeCardLayer()
{
    for (const auto& animation : std::as_const(m_animations)) {
        if (animation)
            delete animation.data();
    }
}

void NodeCardLayer::setFrame(const QRectF& frame)
{
    if (pos() != frame.topLeft())
        setPos(frame.topLeft());
    if (m_size != frame.size()) {
        prepareGeometryChange();
        m_size = frame.size();
        placePorts();
    }
}

void NodeCardLayer::placePorts()
{
    for (qsizetype i = 0; i < m_inputPortLayers.size(); ++i)
        m_inputPortLayers[i]->setCentre({0, kPortTop + kPortPitch * double(i)});
    for (qsizetype i = 0; i < m_outputPortLayers.size(); ++i)
        m_outputPortLayers[i]->setCentre({m_size.width(), kPortTop + kPortPitch * double(i)});
}

void NodeCardLayer::update(const WorkflowNode& node, bool isSelected)
{
    // The definition is read once per card: a sync touches every card.
    const QString title = node.customName() ? *node.customName() : m_definition ? m_definition->name : m_typeID;
    bool changed = title != m_title || isSelected != m_isSelected || node.isDisabled() != m_isDisabledNode;
    m_title = title;
    m_isSelected = isSelected;
    m_isDisabledNode = node.isDisabled();
    bool destructive = false;
    if (const auto& definition = m_definition) {
        destructive = definition->isDestructive
            || (definition->destructiveHint && definition->destructiveHint(node.config()).has_value());
        if (m_subtitle != definition->name) {
            m_subtitle = definition->name;
            changed = true;
        }
    }
    changed = changed || destructive != m_isCurrentlyDestructive;
    m_isCurrentlyDestructive = destructive;
    setFrame(QRectF(node.position(), defaultNodeSize(node, m_types)));
    setZValue(0);
    if (!m_isNote)
        setVisualState(node.isDisabled() ? VisualState{VisualStateKind::disabled, {}} : visualState(node.executionStatus()));
    if (changed)
        QGraphicsObject::update();
}

void NodeCardLayer::applyStatus(const NodeExecutionStatus& status)
{
    setVisualState(visualState(status));
}

void NodeCardLayer::setVisualState(const VisualState& state)
{
    if (m_lastVisualState == state)
        return;
    m_lastVisualState = state;
    QGraphicsObject::update();
}

void NodeCardLayer::setCopyPillFrame(const QRectF& frame)
{
    m_copyPillFrame = frame;
    QGraphicsObject::update();
}

void NodeCardLayer::flashCopied()
{
    m_copyPillText = QStringLiteral("Copied!");
    m_copyPillFlashing = true;
    QGraphicsObject::update();
    QPointer<NodeCardLayer> self(this);
    QTimer::singleShot(800, this, [self] {
        if (!self)
            return;
        self->m_copyPillText = QStringLiteral("Copy");
        self->m_copyPillFlashing = false;
        self->QGraphicsObject::update();
    });
}

void NodeCardLayer::addAnimation(const QString& key, QAbstractAnimation* animation)
{
    if (const QPointer<QAbstractAnimation> old = m_animations.value(key)) {
        old->stop();
        delete old.data();
    }
    m_animations.insert(key, animation);
}

void NodeCardLayer::playEntranceGlow(double delay)
{
    auto* group = new QSequentialAnimationGroup;
    group->addPause(int(std::lround(delay * 1000)));
    auto* glow = new QVariantAnimation;
    glow->setDuration(900);
    glow->setKeyValueAt(0, 0.0);
    glow->setKeyValueAt(0.3, 1.0);
    glow->setKeyValueAt(1, 0.0);
    QPointer<NodeCardLayer> self(this);
    QObject::connect(glow, &QVariantAnimation::valueChanged, this, [self](const QVariant& value) {
        if (!self)
            return;
        self->m_glow = value.toDouble();
        self->QGraphicsObject::update();
    });
    group->addAnimation(glow);
    addAnimation(QStringLiteral("entranceGlow"), group);
    group->start();
}

QRectF NodeCardLayer::boundingRect() const
{
    return QRectF(QPointF(0, 0), m_size).adjusted(-kGlowMargin, -kGlowMargin, kGlowMargin, kGlowMargin);
}

QPainterPath NodeCardLayer::shape() const
{
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), m_size), kCornerRadius, kCornerRadius);
    return path;
}

QColor NodeCardLayer::stateColor() const
{
    switch (m_lastVisualState.kind) {
    case VisualStateKind::incoming: return QColor(120, 170, 255);
    case VisualStateKind::running: return QColor(64, 140, 255);
    case VisualStateKind::success: return QColor(52, 199, 89);
    case VisualStateKind::failed: return QColor(255, 69, 58);
    case VisualStateKind::skipped: return QColor(142, 142, 147);
    case VisualStateKind::deadEnd: return QColor(255, 159, 10);
    case VisualStateKind::idle:
    case VisualStateKind::disabled: break;
    }
    return {};
}

void NodeCardLayer::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    const CanvasPalette& palette = CanvasPalette::current();
    const QRectF card(QPointF(0, 0), m_size);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setOpacity(m_isDisabledNode ? 0.55 : 1.0);

    if (m_glow > 0) {
        QColor glow(255, 255, 255, int(110 * m_glow));
        painter->setPen(QPen(glow, 8));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(card.adjusted(-3, -3, 3, 3), kCornerRadius + 3, kCornerRadius + 3);
    }

    QPainterPath outline;
    outline.addRoundedRect(card, kCornerRadius, kCornerRadius);
    painter->fillPath(outline, palette.nodeBackground);

    if (m_isNote) {
        QColor tint = m_categoryColor;
        tint.setAlphaF(0.18f);
        painter->fillPath(outline, tint);
    } else {
        QPainterPath strip;
        strip.addRect(QRectF(0, 0, m_size.width(), kTitleHeight));
        painter->fillPath(strip.intersected(outline), m_categoryColor);
    }

    const QColor state = stateColor();
    QPen border(m_isDisabledNode ? palette.nodeDisabledBorder : palette.nodeBorder, 1);
    if (state.isValid())
        border = QPen(state, 2);
    if (m_isSelected)
        border = QPen(palette.chartAccent, 2.5);
    if (m_isDisabledNode)
        border.setStyle(Qt::DashLine);
    painter->setPen(border);
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);

    // Title and type.
    painter->setFont(titleFont());
    painter->setPen(m_isNote ? palette.nodeTitleText : m_categoryForeground);
    const QFontMetricsF titleMetrics(painter->font());
    const QRectF titleRect(12, 0, m_size.width() - 24, m_isNote ? 28 : kTitleHeight);
    painter->drawText(titleRect, Qt::AlignVCenter | Qt::AlignLeft,
                      titleMetrics.elidedText(m_title, Qt::ElideRight, titleRect.width()));

    painter->setFont(smallFont());
    const QFontMetricsF smallMetrics(painter->font());
    painter->setPen(palette.portLabelText);
    for (const PortDotLayer* dot : m_inputPortLayers) {
        const QRectF label(10, dot->pos().y() - 8, m_size.width() / 2 - 12, 16);
        painter->drawText(label, Qt::AlignVCenter | Qt::AlignLeft,
                          smallMetrics.elidedText(dot->portDefinition().label, Qt::ElideRight, label.width()));
    }
    for (const PortDotLayer* dot : m_outputPortLayers) {
        const QRectF label(m_size.width() / 2, dot->pos().y() - 8, m_size.width() / 2 - 10, 16);
        painter->drawText(label, Qt::AlignVCenter | Qt::AlignRight,
                          smallMetrics.elidedText(dot->portDefinition().label, Qt::ElideRight, label.width()));
    }

    if (m_lastVisualState.kind == VisualStateKind::deadEnd && !m_lastVisualState.text.isEmpty()) {
        painter->setPen(state);
        const QRectF reason(12, m_size.height() - 18, m_size.width() - 24, 14);
        painter->drawText(reason, Qt::AlignVCenter | Qt::AlignLeft,
                          smallMetrics.elidedText(m_lastVisualState.text, Qt::ElideRight, reason.width()));
    }

    if (!m_copyPillFrame.isEmpty()) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(m_copyPillFlashing ? QColor(255, 255, 255, 36) : palette.viewerPill);
        painter->drawRoundedRect(m_copyPillFrame, m_copyPillFrame.height() / 2, m_copyPillFrame.height() / 2);
        painter->setPen(palette.viewerSecondaryText);
        painter->drawText(m_copyPillFrame, Qt::AlignCenter, m_copyPillText);
    }
}
