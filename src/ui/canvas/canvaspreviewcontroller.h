#pragma once

#include "engine/subflowplayback.h"
#include "model/nodeexecutionstatus.h"
#include "model/workflow.h"
#include "ui/canvas/canvaspreviews.h"
#include "ui/canvas/previewbands.h"
#include "ui/canvas/previewlayout.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QUuid>

#include <memory>
#include <optional>
#include <utility>

class CanvasView;
class ConnectionShapeLayer;
class NodeCardLayer;
class NotificationCenter;
class PreviewFlowCache;
class QGraphicsItem;
class QGraphicsSimpleTextItem;
class TimeoutScheduling;
class PreviewLabelItem;

// The scene layer of the read-only previews beside every sub-flow node of
// one canvas: the cards and lines of each band that PreviewBands keeps (its
// called flows, their holds on the shared PreviewFlowCache and their
// layouts), live during runs, rearrangeable by dragging (the places are kept
// in the calling node's "runSpec"), never editable. Main thread only. The
// holds go back with the bands: when a band goes, on reset, and when the
// controller itself goes; a load that returns after the canvas has gone
// gives its hold back at once.
class CanvasPreviewController final : public QObject, public CanvasPreviews {
public:
    using BandKey = PreviewBands::BandKey;
    using Band = PreviewBands::Band;

    static constexpr int shownNodeCap = PreviewBands::shownNodeCap;
    static constexpr double lowZoomScale = 0.3;

    // The screen's scheduler, and the centre where runs are announced.
    CanvasPreviewController(PreviewFlowCache& cache, TimeoutScheduling& scheduler, NotificationCenter& center);
    ~CanvasPreviewController() override;

    // Binds to the canvas: its preview slot, its questions and news (as its
    // CanvasPreviews) and the live statuses of its flow's sub-flow runs.
    void attach(CanvasView* view);
    CanvasView* hostView() const { return m_hostView.data(); }

    // --- synchronisation ---
    void sync(const QList<WorkflowNodePtr>& runNodes);
    void syncBandLayers();

    // --- state ---
    const QHash<BandKey, Band>& bands() const { return m_bands.all(); }
    const QHash<QUuid, qint64>& heldFlowIDs() const { return m_bands.heldFlowIDs(); }
    qint64 layoutComputeCount() const { return m_bands.layoutComputeCount(); }
    std::optional<PreviewKey> hoveredKey() const { return m_hoveredKey; }
    const QSet<PreviewKey>& selectedKeys() const { return m_selectedKeys; }
    const QSet<PreviewKey>& liveRunningKeys() const { return m_liveRunningKeys; }
    const QHash<PreviewKey, NodeCardLayer*>& cardLayers() const { return m_cardLayers; }
    const QHash<QString, ConnectionShapeLayer*>& connLayers() const { return m_connLayers; }
    QStringList overflowTexts() const;
    QStringList driftCaptionTexts() const;

    // --- geometry ---
    QList<QUuid> shownNodeIDs(const Band& band) const { return PreviewBands::shownNodeIDs(band); }
    QPointF runNodeOutletPoint(const WorkflowNode& runNode) const;
    std::optional<QUuid> entryNodeID(const Band& band) const { return PreviewBands::entryNodeID(band); }
    std::optional<QPointF> portPosition(const Band& band, const QUuid& nodeID, const QString& portID,
                                        bool isOutlet) const;
    std::optional<QPointF> entryInletPoint(const Band& band, const QUuid& nodeID) const;
    // Where the line from the band's calling node to its entry card starts
    // and ends; none while either is missing.
    std::optional<std::pair<QPointF, QPointF>> branchEnds(const Band& band) const;
    // The band's line from its calling node among the connection layers.
    static QString branchKey(const Band& band);
    std::optional<QRectF> previewBounds() const override;

    // --- interaction ---
    std::optional<PreviewKey> previewKey(const QPointF& point, const QList<QRectF>& occluders) const override;
    QSet<PreviewKey> previewKeys(const QRectF& rect) const override;
    void setHoveredKey(const std::optional<PreviewKey>& key);
    void setSelectedKeys(const QSet<PreviewKey>& keys) override;
    void refreshCard(const PreviewKey& key);
    void refreshOpacity(const PreviewKey& key);
    QHash<PreviewKey, QPointF> selectedCardPositions() const override;
    void moveCard(const PreviewKey& key, const QPointF& point) { moveCards({{key, point}}); }
    void moveCards(const QHash<PreviewKey, QPointF>& points) override;
    void commitCardPositions(const QHash<PreviewKey, QPointF>& positions, Workflow& flow) override;
    bool isFlowLocked(const QUuid& flowID) const override { return m_bands.isFlowLocked(flowID); }
    std::optional<QUuid> firstCalledFlowID(const QUuid& runNodeID) const { return m_bands.firstCalledFlowID(runNodeID); }
    bool shakeSelection();
    void shake(const PreviewKey& key);
    void applyLiveStatus(const NodeExecutionStatus& status, const PreviewKey& key);
    void clearLiveRunning(const QUuid& runNodeID);
    void removeBandLayers(const BandKey& key);
    void releaseHold(const QUuid& flowID) { m_bands.releaseHold(flowID); }
    void reset();

    // CanvasPreviews: the canvas's questions and news.
    // Follows the sub-flow nodes of the host's flow, and fits the previews
    // in once, unless the user moved the camera first.
    void refreshPreviews() override;
    void followCallingNode(const QUuid& runNodeID) override;
    bool shakePreviewSelection() override { return shakeSelection(); }
    void clearPreviewSelection() override { setSelectedKeys({}); }
    QSet<PreviewKey> selectedPreviewKeys() const override { return m_selectedKeys; }
    void hoverPreviews(const QPointF& point, const QList<QRectF>& occluders) override
    {
        setHoveredKey(previewKey(point, occluders));
    }

private:
    QRectF cardRect(const Band& band, const QUuid& nodeID) const;
    void rebuildConnectionLayers();
    void updateOverflowLabel(const QString& key, qint64 hiddenCount, const Band& band);
    void updateDriftCaption(const QString& key, const Band& band);
    void handleLiveEvent(const SubflowPlaybackEvent& event);
    void runFinished(const QVariantMap& userInfo);
    void clearFinishedRun();
    bool isLowZoom() const;
    // Follows the stamps of the flows the bands show, and only those.
    void followCalledFlows();
    void calledFlowChanged();

    PreviewBands m_bands;
    TimeoutScheduling& m_scheduler;
    NotificationCenter& m_center;
    QPointer<CanvasView> m_hostView;
    QGraphicsItem* m_previewLayer = nullptr;  // the host's slot; owned by its scene
    std::optional<PreviewKey> m_hoveredKey;
    QSet<PreviewKey> m_selectedKeys;
    QSet<PreviewKey> m_liveRunningKeys;
    QHash<PreviewKey, NodeCardLayer*> m_cardLayers;
    QHash<QString, ConnectionShapeLayer*> m_connLayers;
    QHash<QString, PreviewLabelItem*> m_overflowLayers;
    QHash<QString, PreviewLabelItem*> m_driftCaptionLayers;
    quint64 m_runFinishedToken = 0;
    bool m_wasAttached = false;
    bool m_wasLowZoom = false;
    QSet<QUuid> m_scheduledClears;
    struct FollowedFlow {
        std::weak_ptr<Workflow> flow;
        QMetaObject::Connection connection;
    };
    QHash<QUuid, FollowedFlow> m_followedFlows;
    bool m_syncingCalledFlow = false;
};

