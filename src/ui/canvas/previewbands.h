#pragma once

#include "model/workflow.h"
#include "ui/canvas/previewlayout.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class PreviewFlowCache;

// The bands of previews beside the sub-flow nodes of one flow, without a
// scene: which called flows each node shows (its first three), each flow's
// hold on the shared PreviewFlowCache, and each band's layout, computed
// again only when its flow changed. The canvas's preview layer
// (CanvasPreviewController) draws them. Main thread only.
//
// Every hold taken on the cache is counted and given back: when a band goes,
// on reset, and when the bands themselves go, so a closed editor keeps no
// cached flow alive.
class PreviewBands final {
public:
    struct BandKey {
        QUuid runNodeID;
        QUuid sourceFlowID;
        bool operator==(const BandKey&) const = default;
    };
    struct Band {
        QUuid runNodeID;
        QUuid sourceFlowID;
        qint64 bandIndex = 0;
        std::shared_ptr<Workflow> flow;
        PreviewLayout layout;
        std::optional<QDateTime> sourceUpdatedAt;
        std::optional<QDateTime> previewUpdatedAt;
        bool isFlatNested = false;
    };
    // Where a band hangs from: the outlet of its sub-flow node.
    using OutletPoint = std::function<QPointF(const WorkflowNode& runNode)>;
    // The canvas rectangles of the calling flow's own cards, asked only when
    // a band is laid out.
    using HostCards = std::function<QList<QRectF>()>;

    static constexpr int shownNodeCap = 60;

    explicit PreviewBands(PreviewFlowCache& cache);
    ~PreviewBands();
    PreviewBands(const PreviewBands&) = delete;
    PreviewBands& operator=(const PreviewBands&) = delete;

    const QHash<BandKey, Band>& all() const { return m_bands; }
    const QHash<QUuid, qint64>& heldFlowIDs() const { return m_heldFlowIDs; }
    qint64 layoutComputeCount() const { return m_layoutComputeCount; }

    // Follows the sub-flow nodes: a band no longer called goes (its hold
    // given back), a new band or one whose flow changed is laid out from its
    // stored places, clear of the calling flow's cards (`hostCards`) and of
    // the other bands' cards. `canvasGone`: nothing will show a flow loaded
    // now, so its hold goes back at once. Returns the bands that went.
    QList<BandKey> sync(const QList<WorkflowNodePtr>& runNodes, const OutletPoint& outletPoint, bool canvasGone,
                        const HostCards& hostCards = {});
    // Every band goes and every hold with it.
    void reset();
    void releaseHold(const QUuid& flowID);

    // The cards a band shows: all, or the first `shownNodeCap` from the left
    // (then from the top).
    static QList<QUuid> shownNodeIDs(const Band& band);
    // The node a band's branch line enters: the first (by id) that no
    // connection enters, else the first of all.
    static std::optional<QUuid> entryNodeID(const Band& band);
    // Moves the card in its band's layout; false when no band holds it.
    bool setCardPosition(const QUuid& runNodeID, const QUuid& sourceFlowID, const QUuid& nodeID, const QPointF& point);
    bool isFlowLocked(const QUuid& flowID) const;
    std::optional<QUuid> firstCalledFlowID(const QUuid& runNodeID) const;

private:
    void takeHold(const QUuid& flowID);
    // The rectangles of every band's shown cards but `except`'s.
    QList<QRectF> otherBandCards(const BandKey& except) const;

    PreviewFlowCache& m_cache;
    QHash<BandKey, Band> m_bands;
    QHash<QUuid, qint64> m_heldFlowIDs;
    QSet<QUuid> m_loadingFlowIDs;
    QHash<BandKey, std::optional<QDateTime>> m_lastSyncSignature;
    qint64 m_layoutComputeCount = 0;
};

size_t qHash(const PreviewBands::BandKey& key, size_t seed = 0);
