#include "ui/canvas/canvaspreviewcontroller.h"

#include "catalog/nodetypeids.h"
#include "catalog/nodetyperegistry.h"
#include "model/runferrowispspec.h"
#include "model/uuidtext.h"
#include "platform/notificationcenter.h"
#include "platform/timeoutscheduling.h"
#include "store/previewflowcache.h"
#include "ui/common/canvaspalette.h"
#include "ui/canvas/canvasview.h"
#include "ui/canvas/cardfonts.h"
#include "ui/canvas/connectionshapelayer.h"
#include "ui/canvas/nodecardlayer.h"
#include "ui/canvas/runspecconfigvalue.h"
#include "ui/editor/canvasviewmodel.h"
#include "ui/editor/workflowviewmodel.h"

#include <QFontMetricsF>
#include <QGraphicsItem>
#include <QPainter>
#include <QScopedValueRollback>
#include <QVariantAnimation>

#include <algorithm>

// A text in a box: the "+N more" label of a large band and the caption of a
// band whose flow changed after its places were saved.
class PreviewLabelItem final : public QGraphicsItem {
public:
    PreviewLabelItem(double fontSize, bool boxed, QGraphicsItem* parent)
        : QGraphicsItem(parent), m_fontSize(fontSize), m_boxed(boxed)
    {
        setAcceptedMouseButtons(Qt::NoButton);
    }
    void set(const QString& text, const QRectF& frame)
    {
        if (text == m_text && frame == QRectF(pos(), m_size))
            return;
        prepareGeometryChange();
        m_text = text;
        m_size = frame.size();
        setPos(frame.topLeft());
        update();
    }
    QString text() const { return m_text; }
    QRectF boundingRect() const override { return QRectF(QPointF(0, 0), m_size); }
    void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override
    {
        const CanvasPalette& palette = CanvasPalette::current();
        painter->setRenderHint(QPainter::Antialiasing);
        if (m_boxed) {
            QColor box = palette.nodeSecondaryText;
            box.setAlphaF(0.12f);
            painter->setPen(Qt::NoPen);
            painter->setBrush(box);
            painter->drawRoundedRect(boundingRect(), 8, 8);
        }
        const QFont font = cardFont(m_fontSize);
        painter->setFont(font);
        painter->setPen(m_boxed ? palette.nodeSecondaryText : palette.viewerSecondaryText);
        painter->drawText(boundingRect(), (m_boxed ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter),
                          QFontMetricsF(font).elidedText(m_text, Qt::ElideRight, m_size.width()));
    }

private:
    double m_fontSize;
    bool m_boxed;
    QString m_text;
    QSizeF m_size;
};

namespace {

using BandKey = CanvasPreviewController::BandKey;

QString bandText(const QUuid& runNodeID, const QUuid& sourceFlowID)
{
    return uuidText(runNodeID) + QLatin1Char('_') + uuidText(sourceFlowID);
}

template <typename Map>
void dropLayers(Map& layers, bool alive)
{
    if (alive) {
        for (auto* layer : std::as_const(layers))
            delete layer;
    }
    layers.clear();
}

} // namespace

CanvasPreviewController::CanvasPreviewController(PreviewFlowCache& cache, TimeoutScheduling& scheduler,
                                                 NotificationCenter& center)
    : m_bands(cache)
    , m_scheduler(scheduler)
    , m_center(center)
{
    m_runFinishedToken = m_center.addObserver(Notifications::workflowRunFinished, this,
                                              [this](const Notification& note) { runFinished(note.userInfo); });
}

CanvasPreviewController::~CanvasPreviewController()
{
    m_center.removeObserver(m_runFinishedToken);
    // The scheduler may be shared with the flow's model: only our own clears go.
    for (const QUuid& id : std::as_const(m_scheduledClears))
        m_scheduler.cancel(id);
    // Every hold still counted goes back with the bands: a closed editor
    // must not keep its called flows in the cache for the rest of the session.
    const bool alive = m_hostView && m_previewLayer;
    dropLayers(m_cardLayers, alive);
    dropLayers(m_connLayers, alive);
    dropLayers(m_overflowLayers, alive);
    dropLayers(m_driftCaptionLayers, alive);
    if (CanvasView* view = m_hostView.data()) {
        if (view->previews() == this)
            view->setPreviews(nullptr);
        if (view->workflowVM())
            view->workflowVM()->previewSession().onEvent = {};
    }
}

void CanvasPreviewController::attach(CanvasView* view)
{
    if (!view || m_hostView == view)
        return;
    m_hostView = view;
    m_wasAttached = true;
    m_previewLayer = view->previewLayer();
    QPointer<CanvasPreviewController> self(this);
    connect(view, &QObject::destroyed, this, [this] {
        // The scene took every preview item with it.
        m_previewLayer = nullptr;
        m_cardLayers.clear();
        m_connLayers.clear();
        m_overflowLayers.clear();
        m_driftCaptionLayers.clear();
    });
    view->setPreviews(this);
    connect(view, &CanvasView::cameraApplied, this, [this] {
        // Cards hide at low zoom and show again above it; other camera
        // moves leave the bands alone.
        if (!m_bands.all().isEmpty() && isLowZoom() != m_wasLowZoom)
            syncBandLayers();
    });
    if (WorkflowViewModel* model = view->workflowVM()) {
        model->previewSession().onEvent = [self](const SubflowPlaybackEvent& event) {
            if (self)
                self->handleLiveEvent(event);
        };
    }
}

void CanvasPreviewController::refreshPreviews()
{
    CanvasView* host = m_hostView.data();
    if (!host || !host->workflowVM())
        return;
    QList<WorkflowNodePtr> runNodes;
    for (const WorkflowNodePtr& node : host->workflowVM()->workflow().nodes()) {
        if (node->typeID() == NodeTypeID::actionRunFerrowisp)
            runNodes.append(node);
    }
    sync(runNodes);
    if (!host->didPreviewFit() && !host->userAdjustedViewport() && previewBounds() && host->fitCameraToContent())
        host->setDidPreviewFit(true);
}

// --- synchronisation --------------------------------------------------------

void CanvasPreviewController::sync(const QList<WorkflowNodePtr>& runNodes)
{
    const QList<BandKey> gone = m_bands.sync(
        runNodes, [this](const WorkflowNode& runNode) { return runNodeOutletPoint(runNode); },
        m_wasAttached && m_hostView.isNull(),
        [this] { return m_hostView ? m_hostView->hits().cardRects() : QList<QRectF>(); });
    for (const BandKey& key : gone)
        removeBandLayers(key);
    followCalledFlows();
    syncBandLayers();
}

void CanvasPreviewController::followCalledFlows()
{
    // A called flow changes without its caller: edited in place from one of
    // its cards, or by anyone else holding the same shared flow. Its cards
    // show it as it now is, not as it was when the caller last changed.
    QHash<QUuid, std::shared_ptr<Workflow>> shown;
    for (const Band& band : m_bands.all()) {
        if (band.flow)
            shown.insert(band.sourceFlowID, band.flow);
    }
    for (auto it = m_followedFlows.begin(); it != m_followedFlows.end();) {
        // Compared by the flow object itself: one dropped from the cache and
        // loaded again is another object, which needs following anew.
        const auto current = shown.constFind(it.key());
        if (current != shown.cend() && it->flow.lock() == *current) {
            ++it;
            continue;
        }
        disconnect(it->connection);
        it = m_followedFlows.erase(it);
    }
    for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
        if (m_followedFlows.contains(it.key()))
            continue;
        const QMetaObject::Connection connection = connect(it.value().get(), &Workflow::stamped, this, [this] {
            if (!m_syncingCalledFlow)
                calledFlowChanged();
        });
        m_followedFlows.insert(it.key(), FollowedFlow{it.value(), connection});
    }
}

void CanvasPreviewController::calledFlowChanged()
{
    const QScopedValueRollback syncing(m_syncingCalledFlow, true);
    refreshPreviews();
}

bool CanvasPreviewController::isLowZoom() const
{
    return m_hostView && m_hostView->canvasVM() && m_hostView->canvasVM()->scale() < lowZoomScale;
}

void CanvasPreviewController::syncBandLayers()
{
    if (!m_previewLayer || !m_hostView)
        return;
    QSet<PreviewKey> live;
    for (const Band& band : m_bands.all()) {
        for (const QUuid& id : shownNodeIDs(band))
            live.insert(PreviewKey{band.runNodeID, band.sourceFlowID, id});
    }
    for (auto it = m_cardLayers.begin(); it != m_cardLayers.end();) {
        if (!live.contains(it.key())) {
            delete it.value();
            it = m_cardLayers.erase(it);
        } else {
            ++it;
        }
    }
    const bool lowZoom = isLowZoom();
    m_wasLowZoom = lowZoom;
    rebuildConnectionLayers();
    const NodeTypeRegistry& types = m_hostView->types();
    const WorkflowViewModel* model = m_hostView->workflowVM();
    QSet<QString> overflowWanted;
    for (const Band& band : m_bands.all()) {
        const QString ids = bandText(band.runNodeID, band.sourceFlowID);
        if (band.layout.positions.size() > shownNodeCap)
            overflowWanted.insert(QStringLiteral("more_") + ids);
        if (!band.flow)
            continue;
        for (const QUuid& id : shownNodeIDs(band)) {
            const WorkflowNodePtr node = band.flow->node(id);
            const auto position = band.layout.positions.constFind(id);
            if (!node || position == band.layout.positions.cend())
                continue;
            const PreviewKey key{band.runNodeID, band.sourceFlowID, id};
            NodeCardLayer* card = m_cardLayers.value(key);
            if (!card) {
                // Bands come from the host's flow: none stand without it.
                if (!model)
                    continue;
                card = new NodeCardLayer(*node, types, model->viewers(), m_previewLayer);
                m_cardLayers.insert(key, card);
            }
            card->update(*node, m_selectedKeys.contains(key));
            card->setFrame(QRectF(*position, card->frame().size()));
            card->setVisible(!lowZoom);
            refreshOpacity(key);
        }
        const QString moreKey = QStringLiteral("more_") + ids;
        if (band.layout.positions.size() <= shownNodeCap || lowZoom) {
            delete m_overflowLayers.take(moreKey);
        } else {
            updateOverflowLabel(moreKey, band.layout.positions.size() - shownNodeCap, band);
        }
        const QString driftKey = QStringLiteral("drift_") + ids;
        const bool drifted = band.previewUpdatedAt && band.sourceUpdatedAt && *band.sourceUpdatedAt > *band.previewUpdatedAt;
        if (drifted && !lowZoom)
            updateDriftCaption(driftKey, band);
        else
            delete m_driftCaptionLayers.take(driftKey);
    }
    for (auto it = m_overflowLayers.begin(); it != m_overflowLayers.end();) {
        if (!overflowWanted.contains(it.key())) {
            delete it.value();
            it = m_overflowLayers.erase(it);
        } else {
            ++it;
        }
    }
}

// --- geometry ---------------------------------------------------------------

QPointF CanvasPreviewController::runNodeOutletPoint(const WorkflowNode& runNode) const
{
    if (m_hostView) {
        if (const auto point = m_hostView->hits().portPoint(runNode.id(), QStringLiteral("outlet_flow"), true))
            return *point;
    }
    return runNode.position() + QPointF(220, 54);
}

std::optional<QPointF> CanvasPreviewController::portPosition(const Band& band, const QUuid& nodeID,
                                                            const QString& portID, bool isOutlet) const
{
    if (!band.flow || !m_hostView)
        return std::nullopt;
    const WorkflowNodePtr node = band.flow->node(nodeID);
    if (!node)
        return std::nullopt;
    const auto definition = m_hostView->types().definition(node->typeID());
    const auto position = band.layout.positions.constFind(nodeID);
    if (!definition || position == band.layout.positions.cend())
        return std::nullopt;
    const QList<PortDefinition> ports = isOutlet ? definition->outlets() : definition->inlets();
    for (qsizetype i = 0; i < ports.size(); ++i) {
        if (ports[i].id == portID) {
            const double x = position->x() + (isOutlet ? defaultNodeSize(*node, m_hostView->types()).width() : 0);
            return QPointF(x, position->y() + 54 + 24.0 * double(i));
        }
    }
    return std::nullopt;
}

std::optional<QPointF> CanvasPreviewController::entryInletPoint(const Band& band, const QUuid& nodeID) const
{
    if (!band.flow || !m_hostView)
        return std::nullopt;
    const WorkflowNodePtr node = band.flow->node(nodeID);
    const auto position = band.layout.positions.constFind(nodeID);
    if (!node || position == band.layout.positions.cend())
        return std::nullopt;
    if (const auto definition = m_hostView->types().definition(node->typeID()); definition && !definition->inlets().isEmpty()) {
        if (const auto point = portPosition(band, nodeID, definition->inlets().first().id, false))
            return point;
    }
    return QPointF(position->x(), position->y() + defaultNodeSize(*node, m_hostView->types()).height() / 2);
}

QRectF CanvasPreviewController::cardRect(const Band& band, const QUuid& nodeID) const
{
    const QPointF origin = band.layout.positions.value(nodeID);
    if (NodeCardLayer* card = m_cardLayers.value(PreviewKey{band.runNodeID, band.sourceFlowID, nodeID}))
        return QRectF(origin, card->frame().size());
    const WorkflowNodePtr node = band.flow ? band.flow->node(nodeID) : nullptr;
    const QSizeF size = node && m_hostView ? defaultNodeSize(*node, m_hostView->types()) : QSizeF(220, 60);
    return QRectF(origin, size);
}

std::optional<QRectF> CanvasPreviewController::previewBounds() const
{
    std::optional<QRectF> bounds;
    for (const Band& band : m_bands.all()) {
        if (!band.flow)
            continue;
        for (const QUuid& id : shownNodeIDs(band)) {
            const WorkflowNodePtr node = band.flow->node(id);
            if (!node)
                continue;
            const QSizeF size = defaultNodeSize(*node, m_hostView ? m_hostView->types() : band.flow->types());
            const QRectF rect(band.layout.positions.value(id), size);
            bounds = bounds ? bounds->united(rect) : rect;
        }
    }
    return bounds;
}

void CanvasPreviewController::rebuildConnectionLayers()
{
    dropLayers(m_connLayers, m_previewLayer != nullptr);
    if (!m_previewLayer || !m_hostView)
        return;
    const NodeTypeRegistry& types = m_hostView->types();
    for (const Band& band : m_bands.all()) {
        if (!band.flow)
            continue;
        const QString ids = bandText(band.runNodeID, band.sourceFlowID);
        if (const auto ends = branchEnds(band)) {
            auto* line = new ConnectionShapeLayer(m_previewLayer);
            line->updatePath(ends->first, ends->second, std::nullopt);
            line->setOpacity(0.3);
            m_connLayers.insert(branchKey(band), line);
        }
        for (auto it = band.flow->connections().cbegin(); it != band.flow->connections().cend(); ++it) {
            const Connection& connection = *it;
            const WorkflowNodePtr source = band.flow->node(connection.sourceNodeID);
            const WorkflowNodePtr target = band.flow->node(connection.targetNodeID);
            if (!source || !target || !types.definition(source->typeID()) || !types.definition(target->typeID()))
                continue;
            const auto from = portPosition(band, connection.sourceNodeID, connection.sourcePortID, true);
            const auto to = portPosition(band, connection.targetNodeID, connection.targetPortID, false);
            if (!from || !to)
                continue;
            auto* line = new ConnectionShapeLayer(m_previewLayer);
            line->updatePath(*from, *to, std::nullopt);
            line->setOpacity(0.3);
            m_connLayers.insert(ids + QLatin1Char('_') + uuidText(it.key()), line);
        }
    }
}

QString CanvasPreviewController::branchKey(const Band& band)
{
    return QStringLiteral("branch_") + bandText(band.runNodeID, band.sourceFlowID);
}

std::optional<std::pair<QPointF, QPointF>> CanvasPreviewController::branchEnds(const Band& band) const
{
    const WorkflowViewModel* model = m_hostView ? m_hostView->workflowVM() : nullptr;
    const auto entry = entryNodeID(band);
    if (!model || !entry)
        return std::nullopt;
    const WorkflowNodePtr runNode = model->workflow().node(band.runNodeID);
    const auto to = runNode ? entryInletPoint(band, *entry) : std::nullopt;
    if (!to)
        return std::nullopt;
    return std::pair{runNodeOutletPoint(*runNode), *to};
}

void CanvasPreviewController::followCallingNode(const QUuid& runNodeID)
{
    for (const Band& band : m_bands.all()) {
        if (band.runNodeID != runNodeID)
            continue;
        ConnectionShapeLayer* line = m_connLayers.value(branchKey(band));
        if (const auto ends = line ? branchEnds(band) : std::nullopt)
            line->updatePath(ends->first, ends->second, std::nullopt);
    }
}

void CanvasPreviewController::updateOverflowLabel(const QString& key, qint64 hiddenCount, const Band& band)
{
    std::optional<double> maxX;
    double sumY = 0;
    int count = 0;
    for (const QUuid& id : shownNodeIDs(band)) {
        const auto position = band.layout.positions.constFind(id);
        if (position == band.layout.positions.cend())
            continue;
        maxX = std::max(maxX.value_or(position->x()), position->x());
        sumY += position->y();
        ++count;
    }
    if (!maxX) {
        for (const QPointF& position : band.layout.positions)
            maxX = std::max(maxX.value_or(position.x()), position.x());
    }
    const double x = maxX.value_or(0) + 220 + 24;
    const double y = count ? sumY / count : 0;
    PreviewLabelItem* label = m_overflowLayers.value(key);
    if (!label) {
        label = new PreviewLabelItem(12, true, m_previewLayer);
        m_overflowLayers.insert(key, label);
    }
    label->set(QStringLiteral("+%1 more").arg(hiddenCount), QRectF(x, y, 88, 28));
    label->setOpacity(0.3);
}

void CanvasPreviewController::updateDriftCaption(const QString& key, const Band& band)
{
    if (band.layout.positions.isEmpty())
        return;
    double minX = std::numeric_limits<double>::max();
    double minY = std::numeric_limits<double>::max();
    for (const QPointF& position : band.layout.positions) {
        minX = std::min(minX, position.x());
        minY = std::min(minY, position.y());
    }
    PreviewLabelItem* caption = m_driftCaptionLayers.value(key);
    if (!caption) {
        caption = new PreviewLabelItem(10, false, m_previewLayer);
        m_driftCaptionLayers.insert(key, caption);
    }
    caption->set(QStringLiteral("flow changed \u2014 layout refreshed"), QRectF(minX, minY - 20, 200, 14));
    caption->setOpacity(0.3);
}

QStringList CanvasPreviewController::overflowTexts() const
{
    QStringList texts;
    for (const PreviewLabelItem* label : m_overflowLayers)
        texts.append(label->text());
    return texts;
}

QStringList CanvasPreviewController::driftCaptionTexts() const
{
    QStringList texts;
    for (const PreviewLabelItem* caption : m_driftCaptionLayers)
        texts.append(caption->text());
    return texts;
}

// --- interaction ------------------------------------------------------------

std::optional<PreviewKey> CanvasPreviewController::previewKey(const QPointF& point, const QList<QRectF>& occluders) const
{
    for (const QRectF& rect : occluders) {
        if (rect.contains(point) && point.x() < rect.right() && point.y() < rect.bottom())
            return std::nullopt;
    }
    for (const Band& band : m_bands.all()) {
        if (!band.flow)
            continue;
        for (const QUuid& id : shownNodeIDs(band)) {
            if (!band.flow->node(id) || !band.layout.positions.contains(id))
                continue;
            const QRectF rect = cardRect(band, id);
            if (point.x() >= rect.left() && point.x() < rect.right() && point.y() >= rect.top() && point.y() < rect.bottom())
                return PreviewKey{band.runNodeID, band.sourceFlowID, id};
        }
    }
    return std::nullopt;
}

QSet<PreviewKey> CanvasPreviewController::previewKeys(const QRectF& rect) const
{
    QSet<PreviewKey> keys;
    for (const Band& band : m_bands.all()) {
        if (!band.flow)
            continue;
        for (const QUuid& id : shownNodeIDs(band)) {
            if (band.flow->node(id) && band.layout.positions.contains(id) && cardRect(band, id).intersects(rect))
                keys.insert(PreviewKey{band.runNodeID, band.sourceFlowID, id});
        }
    }
    return keys;
}

void CanvasPreviewController::setHoveredKey(const std::optional<PreviewKey>& key)
{
    if (key == m_hoveredKey)
        return;
    const std::optional<PreviewKey> old = m_hoveredKey;
    m_hoveredKey = key;
    if (old)
        refreshOpacity(*old);
    if (key)
        refreshOpacity(*key);
}

void CanvasPreviewController::setSelectedKeys(const QSet<PreviewKey>& keys)
{
    const QSet<PreviewKey> changed = (keys - m_selectedKeys) + (m_selectedKeys - keys);
    m_selectedKeys = keys;
    for (const PreviewKey& key : changed)
        refreshCard(key);
}

void CanvasPreviewController::refreshCard(const PreviewKey& key)
{
    NodeCardLayer* card = m_cardLayers.value(key);
    const auto band = m_bands.all().constFind(BandKey{key.runNodeID, key.sourceFlowID});
    if (!card || band == m_bands.all().cend() || !band->flow)
        return;
    const WorkflowNodePtr node = band->flow->node(key.subNodeID);
    const auto position = band->layout.positions.constFind(key.subNodeID);
    if (!node || position == band->layout.positions.cend())
        return;
    card->update(*node, m_selectedKeys.contains(key));
    card->setFrame(QRectF(*position, card->frame().size()));
    refreshOpacity(key);
}

void CanvasPreviewController::refreshOpacity(const PreviewKey& key)
{
    NodeCardLayer* card = m_cardLayers.value(key);
    if (!card)
        return;
    const bool lit = m_hoveredKey == key || m_selectedKeys.contains(key) || m_liveRunningKeys.contains(key);
    const double target = lit ? 1.0 : 0.3;
    if (qFuzzyCompare(card->opacity(), target)) {
        // A redraw puts the card at full opacity; a fade still running toward
        // the dim value (a card deselected and selected again within it, as a
        // rubber band does) would pull it back down.
        card->effects().animations.remove(QStringLiteral("previewOpacity"));
        return;
    }
    // A short fade, as the rest of the canvas's highlights.
    auto fade = std::make_unique<QVariantAnimation>();
    fade->setStartValue(card->opacity());
    fade->setEndValue(target);
    fade->setDuration(80);
    QPointer<NodeCardLayer> guard(card);
    QObject::connect(fade.get(), &QVariantAnimation::valueChanged, card, [guard](const QVariant& value) {
        if (guard)
            guard->setOpacity(value.toDouble());
    });
    card->setOpacity(target);
    card->effects().animations.add(QStringLiteral("previewOpacity"), QStringLiteral("previewOpacity"), std::move(fade));
}

QHash<PreviewKey, QPointF> CanvasPreviewController::selectedCardPositions() const
{
    QHash<PreviewKey, QPointF> positions;
    for (const PreviewKey& key : m_selectedKeys) {
        const auto band = m_bands.all().constFind(BandKey{key.runNodeID, key.sourceFlowID});
        if (band == m_bands.all().cend())
            continue;
        const auto position = band->layout.positions.constFind(key.subNodeID);
        if (position != band->layout.positions.cend())
            positions.insert(key, *position);
    }
    return positions;
}

void CanvasPreviewController::moveCards(const QHash<PreviewKey, QPointF>& points)
{
    bool moved = false;
    for (auto it = points.cbegin(); it != points.cend(); ++it) {
        const PreviewKey& key = it.key();
        if (!m_bands.setCardPosition(key.runNodeID, key.sourceFlowID, key.subNodeID, *it))
            continue;
        moved = true;
        if (NodeCardLayer* card = m_cardLayers.value(key))
            card->setFrame(QRectF(*it, card->frame().size()));
    }
    // The lines are laid once for the step, not once for each card moved.
    if (moved && m_hostView && m_previewLayer)
        rebuildConnectionLayers();
}

void CanvasPreviewController::commitCardPositions(const QHash<PreviewKey, QPointF>& positions, Workflow& flow)
{
    QHash<QUuid, QList<PreviewKey>> groups;
    for (auto it = positions.cbegin(); it != positions.cend(); ++it)
        groups[it.key().runNodeID].append(it.key());
    bool stamped = false;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (auto group = groups.cbegin(); group != groups.cend(); ++group) {
        const WorkflowNodePtr runNode = flow.node(group.key());
        if (!runNode)
            continue;
        stamped = true;
        const QPointF outlet = runNodeOutletPoint(*runNode);
        RunFerrowispSpec spec = RunFerrowispSpec::fromNodeConfig(runNode->config());
        for (const PreviewKey& key : group.value()) {
            const QPointF p = positions.value(key);
            auto invocation = std::find_if(spec.invocations.begin(), spec.invocations.end(),
                                           [&](const auto& i) { return i.workflowID == key.sourceFlowID; });
            if (invocation == spec.invocations.end())
                continue;
            invocation->previewLayout.insert(key.subNodeID, p - outlet);
            invocation->previewUpdatedAt = now;
            m_bands.setCardPosition(key.runNodeID, key.sourceFlowID, key.subNodeID, p);
        }
        runNode->setConfigValue(QStringLiteral("runSpec"), runSpecConfigValue(spec));
    }
    if (stamped)
        flow.setUpdatedAt(now);
}

bool CanvasPreviewController::shakeSelection()
{
    if (m_selectedKeys.isEmpty())
        return false;
    for (const PreviewKey& key : std::as_const(m_selectedKeys))
        shake(key);
    return true;
}

void CanvasPreviewController::shake(const PreviewKey& key)
{
    NodeCardLayer* card = m_cardLayers.value(key);
    if (!card)
        return;
    auto shake = std::make_unique<QVariantAnimation>();
    const double offsets[] = {0, -7, 7, -5, 5, -3, 3, 0};
    const double times[] = {0, 0.12, 0.26, 0.42, 0.58, 0.74, 0.88, 1};
    for (int i = 0; i < 8; ++i)
        shake->setKeyValueAt(times[i], offsets[i]);
    shake->setDuration(400);
    shake->setEasingCurve(QEasingCurve::OutQuad);
    // Additive: it moves the card around its place and leaves the place.
    card->effects().animations.add(QStringLiteral("shake"), QStringLiteral("position.x+"), std::move(shake));
}

void CanvasPreviewController::applyLiveStatus(const NodeExecutionStatus& status, const PreviewKey& key)
{
    if (NodeCardLayer* card = m_cardLayers.value(key))
        card->applyStatus(status);
}

void CanvasPreviewController::clearLiveRunning(const QUuid& runNodeID)
{
    QList<PreviewKey> cleared;
    for (const PreviewKey& key : std::as_const(m_liveRunningKeys)) {
        if (key.runNodeID == runNodeID)
            cleared.append(key);
    }
    for (const PreviewKey& key : cleared) {
        m_liveRunningKeys.remove(key);
        if (NodeCardLayer* card = m_cardLayers.value(key))
            card->applyStatus(NodeExecutionStatus::idle());
        refreshOpacity(key);
    }
}

void CanvasPreviewController::removeBandLayers(const BandKey& key)
{
    const bool alive = m_previewLayer != nullptr;
    for (auto it = m_cardLayers.begin(); it != m_cardLayers.end();) {
        if (it.key().runNodeID == key.runNodeID && it.key().sourceFlowID == key.sourceFlowID) {
            if (alive)
                delete it.value();
            it = m_cardLayers.erase(it);
        } else {
            ++it;
        }
    }
    const QString flowText = uuidText(key.sourceFlowID);
    for (auto it = m_connLayers.begin(); it != m_connLayers.end();) {
        if (it.key().contains(flowText)) {
            if (alive)
                delete it.value();
            it = m_connLayers.erase(it);
        } else {
            ++it;
        }
    }
    const QString ids = bandText(key.runNodeID, key.sourceFlowID);
    PreviewLabelItem* more = m_overflowLayers.take(QStringLiteral("more_") + ids);
    PreviewLabelItem* drift = m_driftCaptionLayers.take(QStringLiteral("drift_") + ids);
    if (alive) {
        delete more;
        delete drift;
    }
}

void CanvasPreviewController::reset()
{
    const bool alive = m_previewLayer != nullptr;
    dropLayers(m_cardLayers, alive);
    dropLayers(m_connLayers, alive);
    dropLayers(m_overflowLayers, alive);
    dropLayers(m_driftCaptionLayers, alive);
    m_bands.reset();
    followCalledFlows();
    m_hoveredKey.reset();
    m_selectedKeys.clear();
    m_liveRunningKeys.clear();
}

// --- live runs --------------------------------------------------------------

void CanvasPreviewController::handleLiveEvent(const SubflowPlaybackEvent& event)
{
    const PreviewKey key{event.runNodeID, event.sourceFlowID, event.subNodeID};
    if (event.status.is(NodeExecutionStatus::Kind::idle) || event.status.is(NodeExecutionStatus::Kind::incoming))
        return;
    m_liveRunningKeys.insert(key);
    refreshOpacity(key);
    applyLiveStatus(event.status, key);
}

void CanvasPreviewController::runFinished(const QVariantMap& userInfo)
{
    if (!m_hostView || !m_hostView->workflowVM())
        return;
    const QVariant value = userInfo.value(QStringLiteral("workflowID"));
    const QUuid flowID = value.canConvert<QUuid>() && value.userType() == QMetaType::QUuid
        ? value.toUuid()
        : uuidFromText(value.toString());
    if (flowID.isNull() || flowID != m_hostView->workflowVM()->workflow().id())
        return;
    // The last statuses stay visible a moment after the run has ended.
    QPointer<CanvasPreviewController> self(this);
    const QUuid id = QUuid::createUuid();
    m_scheduledClears.insert(id);
    m_scheduler.schedule(id, 0.6, [self, id] {
        if (!self)
            return;
        self->m_scheduledClears.remove(id);
        self->clearFinishedRun();
    });
}

void CanvasPreviewController::clearFinishedRun()
{
    if (!m_hostView || !m_hostView->workflowVM())
        return;
    WorkflowViewModel* model = m_hostView->workflowVM();
    RunNodePreviewSession& session = model->previewSession();
    for (const WorkflowNodePtr& node : model->workflow().nodes()) {
        if (node->typeID() != NodeTypeID::actionRunFerrowisp)
            continue;
        QHash<PreviewKey, NodeExecutionStatus> statuses = session.liveStatus();
        statuses.removeIf([&](const auto& entry) { return entry.key().runNodeID == node->id(); });
        session.setLiveStatus(statuses);
        clearLiveRunning(node->id());
    }
}
