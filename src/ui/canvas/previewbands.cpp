#include "ui/canvas/previewbands.h"

#include "catalog/nodetypeids.h"
#include "model/runferrowispspec.h"
#include "model/uuidtext.h"
#include "store/previewflowcache.h"
#include "ui/canvas/cardsize.h"

#include <algorithm>

size_t qHash(const PreviewBands::BandKey& key, size_t seed)
{
    return qHashMulti(seed, key.runNodeID, key.sourceFlowID);
}

namespace {

bool placesEveryNode(const PreviewLayout& layout, const Workflow& flow)
{
    if (layout.positions.size() != flow.nodes().size())
        return false;
    for (auto it = flow.nodes().cbegin(); it != flow.nodes().cend(); ++it) {
        if (!layout.positions.contains(it.key()))
            return false;
    }
    return true;
}

}  // namespace

PreviewBands::PreviewBands(PreviewFlowCache& cache) : m_cache(cache) { }

PreviewBands::~PreviewBands()
{
    for (auto it = m_heldFlowIDs.cbegin(); it != m_heldFlowIDs.cend(); ++it) {
        for (qint64 i = 0; i < it.value(); ++i)
            m_cache.release(it.key());
    }
}

void PreviewBands::takeHold(const QUuid& flowID)
{
    m_heldFlowIDs[flowID] += 1;
}

void PreviewBands::releaseHold(const QUuid& flowID)
{
    const auto it = m_heldFlowIDs.find(flowID);
    if (it == m_heldFlowIDs.end() || it.value() < 1)
        return;
    m_cache.release(flowID);
    if (it.value() == 1)
        m_heldFlowIDs.erase(it);
    else
        --it.value();
}

QList<QRectF> PreviewBands::otherBandCards(const BandKey& except) const
{
    QList<QRectF> rects;
    for (auto it = m_bands.cbegin(); it != m_bands.cend(); ++it) {
        if (it.key() == except || !it->flow)
            continue;
        for (const QUuid& id : shownNodeIDs(*it)) {
            if (const WorkflowNodePtr node = it->flow->node(id))
                rects.append(QRectF(it->layout.positions.value(id), measuredCardSize(*node, it->flow->types())));
        }
    }
    return rects;
}

QList<PreviewBands::BandKey> PreviewBands::sync(const QList<WorkflowNodePtr>& runNodes, const OutletPoint& outletPoint,
                                                bool canvasGone, const HostCards& hostCards)
{
    struct Desired {
        QUuid runNodeID;
        QUuid sourceFlowID;
        qint64 bandIndex;
        WorkflowNodePtr runNode;
    };
    QList<Desired> wanted;
    QSet<BandKey> seen;
    for (const WorkflowNodePtr& node : runNodes) {
        if (node->typeID() != NodeTypeID::actionRunFerrowisp)
            continue;
        const RunFerrowispSpec spec = RunFerrowispSpec::fromNodeConfig(node->config());
        for (qsizetype i = 0; i < std::min<qsizetype>(spec.invocations.size(), 3); ++i) {
            const BandKey key{node->id(), spec.invocations[i].workflowID};
            if (seen.contains(key))
                continue;
            seen.insert(key);
            wanted.append(Desired{node->id(), key.sourceFlowID, i, node});
        }
    }

    QList<BandKey> gone;
    const QHash<BandKey, Band> snapshot = m_bands;
    for (auto it = snapshot.cbegin(); it != snapshot.cend(); ++it) {
        if (seen.contains(it.key()))
            continue;
        gone.append(it.key());
        m_bands.remove(it.key());
        m_lastSyncSignature.remove(it.key());
        if (it->flow)
            releaseHold(it->sourceFlowID);
    }

    // The calling flow's cards, read once and only if a band is laid out.
    std::optional<QList<QRectF>> callerCards;
    for (const Desired& d : std::as_const(wanted)) {
        const BandKey key{d.runNodeID, d.sourceFlowID};
        const auto bandCount = std::count_if(wanted.cbegin(), wanted.cend(),
                                             [&](const Desired& other) { return other.runNodeID == d.runNodeID; });
        std::shared_ptr<Workflow> flow;
        if (const auto existing = m_bands.constFind(key); existing != m_bands.cend() && existing->flow) {
            flow = existing->flow;
        } else if (auto cached = m_cache.cachedWorkflow(d.sourceFlowID)) {
            if (auto held = m_cache.workflow(d.sourceFlowID)) {
                takeHold(d.sourceFlowID);
                flow = held;
            } else {
                flow = cached;
            }
        } else {
            if (m_loadingFlowIDs.contains(d.sourceFlowID))
                continue;
            m_loadingFlowIDs.insert(d.sourceFlowID);
            auto loaded = m_cache.workflow(d.sourceFlowID);
            m_loadingFlowIDs.remove(d.sourceFlowID);
            if (!loaded)
                continue;
            if (canvasGone) {
                // The canvas closed while the flow loaded: nothing will show
                // it, so its hold goes back at once.
                m_cache.release(d.sourceFlowID);
                continue;
            }
            takeHold(d.sourceFlowID);
            flow = loaded;
        }

        const QDateTime updatedAt = flow->updatedAt();
        // Two edits within one tick of the clock stamp the same time: a node
        // added by the second still needs its place.
        if (const auto existing = m_bands.constFind(key); existing != m_bands.cend()
            && existing->sourceUpdatedAt == updatedAt && placesEveryNode(existing->layout, *flow))
            continue;

        QSet<QUuid> nodeIDs;
        for (auto it = flow->nodes().cbegin(); it != flow->nodes().cend(); ++it)
            nodeIDs.insert(it.key());
        const RunFerrowispSpec spec = RunFerrowispSpec::fromNodeConfig(d.runNode->config(), nodeIDs);
        QHash<QUuid, QPointF> stored;
        std::optional<QDateTime> savedAt;
        for (const RunFerrowispSpec::Invocation& invocation : spec.invocations) {
            if (invocation.workflowID != d.sourceFlowID)
                continue;
            for (auto it = invocation.previewLayout.cbegin(); it != invocation.previewLayout.cend(); ++it)
                stored.insert(it.key(), it.value());
            savedAt = invocation.previewUpdatedAt;
            break;
        }
        Band band;
        band.runNodeID = d.runNodeID;
        band.sourceFlowID = d.sourceFlowID;
        band.bandIndex = d.bandIndex;
        band.flow = flow;
        if (!callerCards)
            callerCards = hostCards ? hostCards() : QList<QRectF>();
        // Placed clear of every card already on the canvas: the calling
        // flow's own and the bands laid out before this one.
        const QList<QRectF> occupied = *callerCards + otherBandCards(key);
        band.layout = PreviewLayout::compute(*flow, d.bandIndex, bandCount, stored, outletPoint(*d.runNode), occupied);
        ++m_layoutComputeCount;
        band.sourceUpdatedAt = updatedAt;
        band.previewUpdatedAt = savedAt;
        m_bands.insert(key, band);
        m_lastSyncSignature.insert(key, updatedAt);
    }
    return gone;
}

void PreviewBands::reset()
{
    for (const Band& band : std::as_const(m_bands)) {
        if (band.flow)
            releaseHold(band.sourceFlowID);
    }
    m_bands.clear();
    m_lastSyncSignature.clear();
}

QList<QUuid> PreviewBands::shownNodeIDs(const Band& band)
{
    QList<QUuid> ids = band.layout.positions.keys();
    if (ids.size() <= shownNodeCap)
        return ids;
    const auto before = [&](const QUuid& a, const QUuid& b) {
        const QPointF pa = band.layout.positions.value(a);
        const QPointF pb = band.layout.positions.value(b);
        if (pa.x() != pb.x())
            return pa.x() < pb.x();
        if (pa.y() != pb.y())
            return pa.y() < pb.y();
        return uuidText(a) < uuidText(b);
    };
    std::stable_sort(ids.begin(), ids.end(), before);
    ids.resize(shownNodeCap);
    return ids;
}

std::optional<QUuid> PreviewBands::entryNodeID(const Band& band)
{
    if (!band.flow || band.flow->nodes().isEmpty())
        return std::nullopt;
    QSet<QUuid> targeted;
    for (const Connection& connection : band.flow->connections())
        targeted.insert(connection.targetNodeID);
    QList<QUuid> candidates;
    for (auto it = band.flow->nodes().cbegin(); it != band.flow->nodes().cend(); ++it) {
        if (!targeted.contains(it.key()))
            candidates.append(it.key());
    }
    if (candidates.isEmpty())
        candidates = band.flow->nodes().keys();
    return *std::min_element(candidates.cbegin(), candidates.cend(),
                             [](const QUuid& a, const QUuid& b) { return uuidText(a) < uuidText(b); });
}

bool PreviewBands::setCardPosition(const QUuid& runNodeID, const QUuid& sourceFlowID, const QUuid& nodeID,
                                   const QPointF& point)
{
    const auto band = m_bands.find(BandKey{runNodeID, sourceFlowID});
    if (band == m_bands.end())
        return false;
    band->layout.positions.insert(nodeID, point);
    return true;
}

bool PreviewBands::isFlowLocked(const QUuid& flowID) const
{
    for (const Band& band : m_bands) {
        if (band.sourceFlowID == flowID)
            return band.flow && band.flow->isLocked();
    }
    return false;
}

std::optional<QUuid> PreviewBands::firstCalledFlowID(const QUuid& runNodeID) const
{
    const Band* first = nullptr;
    for (const Band& band : m_bands) {
        if (band.runNodeID != runNodeID || band.isFlatNested || !band.flow)
            continue;
        if (!first || band.bandIndex < first->bandIndex)
            first = &band;
    }
    return first ? std::optional(first->sourceFlowID) : std::nullopt;
}
