#pragma once

#include "builder/stagingevent.h"
#include "builder/stagingplayer.h"
#include "platform/optionalservice.h"
#include "ui/common/uiclock.h"
#include "ui/editor/workflowundomanager.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class CanvasView;
class CanvasViewModel;
class ConnectionShapeLayer;
class NodeCardLayer;
class WorkflowViewModel;

// Plays the staging events of one build onto the open flow, one at a time:
// nodes appear with an entrance, connections grow in, narration goes to the
// capsule, and the pace quickens as the build goes on (0.55 s after the first
// visible change, then 8 % less each time, never under 0.25 s). Every change
// is made on the live flow at once and recorded; when the build completes the
// recorded changes become one undo step, and the camera glides to show the
// whole flow.
//
// Closing the canvas's window, or the editor screen going away
// (handleWindowWillClose), applies what is left at once and commits the undo
// step, so a flow is never left half-built without one.
//
// Main thread only. Pauses and the glide's 16 ms frames run on the clock's
// scheduler, so tests drive them by hand.
class FlowBuilderChoreographer final : public StagingPlayer {
    Q_OBJECT
public:
    static constexpr double kFirstPause = 0.55;
    static constexpr double kPauseFactor = 0.92;
    static constexpr double kShortestPause = 0.25;
    static constexpr double kGlideFrameSeconds = 0.016;
    static constexpr double kConnectionGrowthSeconds = 0.35;

    FlowBuilderChoreographer(WorkflowViewModel& workflowVM, CanvasViewModel& canvasVM, CanvasView* canvasView,
                             UiClock clock, QObject* parent = nullptr);
    ~FlowBuilderChoreographer() override;

    // The builder service's players: a choreographer on the canvas view a
    // turn was sent from, paced by `clock`, with `reduceMotion` (when given)
    // as its reduce-motion provider.
    static StagingPlayerFactory factory(UiClock clock, std::function<bool()> reduceMotion = {});

    // --- hooks (the defaults are what the application uses) ---
    // Asked once at the start of each play; none: motion plays.
    OptionalCall<bool()> reduceMotionProvider;
    std::function<void(NodeCardLayer&, bool reduceMotion)> nodeAnimator;
    std::function<void(NodeCardLayer&, bool reduceMotion)> noteAnimator;
    std::function<void(ConnectionShapeLayer&, bool reduceMotion)> connectionAnimator;
    // Waits `seconds`, then calls `resume` (on the clock's scheduler unless
    // replaced).
    std::function<void(double seconds, std::function<void()> resume)> sleeper;
    double cameraTweenDuration = 0.6;

    // Plays the events; `done` runs once every event is applied, the undo
    // step committed and the glide, if one runs, has ended. `seed` maps the
    // ids the events use to live node ids (each node of the open flow to
    // itself for a change; empty for a new flow).
    void play(const QList<StagingEvent>& events, const QString& undoGroupName, const QHash<QUuid, QUuid>& seed,
              std::function<void()> done) override;
    // Event node ids to the ids of the nodes on the canvas, after the play.
    const QHash<QUuid, QUuid>& liveNodeIDs() const override { return m_liveNodeIDs; }
    bool isPlaying() const override { return m_done != nullptr; }
    bool isGliding() const { return m_glide.has_value(); }

    // The window is closing or the screen going: stops the glide, applies
    // the rest without animation, commits, and ends the play now.
    void handleWindowWillClose() override;

    // The pause after the (k+1)-th visible change.
    static double pauseAfter(int k);
    // Sticky notes (and their values and warnings) go last, just before the
    // build's completion.
    static QList<StagingEvent> orderedForPlayback(const QList<StagingEvent>& events);
    // Ease-in-out cubic.
    static double easedProgress(double p);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Glide {
        QPointF startOffset;
        double startScale;
        QPointF targetOffset;
        double targetScale;
        double startTime;
        double duration;
        QPointer<CanvasViewModel> canvasVM;
    };

    void step();
    bool apply(const StagingEvent& event, bool animated, bool reduceMotion);
    bool applyConnectionAdded(const StagingEvent::ConnectionAdded& added, bool animated, bool reduceMotion);
    bool applyNodeRemoved(const StagingEvent::NodeRemoved& removed);
    AnyCodable liveValue(const StagingEvent::ConfigFilled& filled) const;
    void refreshCanvas();
    void flushRemainingEvents();
    void commitUndoGroup();
    void frameBuiltFlow(bool reduceMotion);
    void glideFrame();
    void endGlide();
    void finish();
    void watchWindow();

    WorkflowViewModel& m_workflowVM;
    CanvasViewModel& m_canvasVM;
    QPointer<CanvasView> m_canvasView;
    UiClock m_clock;
    QPointer<QObject> m_watchedWindow;

    QList<StagingEvent> m_eventQueue;
    bool m_isCancelled = false;
    QHash<QUuid, QUuid> m_liveNodeIDs;
    // Connection ids of the events to the ids the play gave them, so a
    // disconnect of a connection added earlier in the play finds it.
    QHash<QUuid, QUuid> m_liveConnectionIDs;
    QSet<QUuid> m_nodesAddedThisPlay;
    QList<WorkflowActionPtr> m_recordedActions;
    bool m_sawBuildCompleted = false;
    std::optional<QString> m_pendingUndoGroup;
    bool m_reduceMotion = false;
    int m_pauses = 0;
    bool m_sleeping = false;
    std::function<void()> m_done;
    std::optional<Glide> m_glide;
    const QUuid m_pauseTimer = QUuid::createUuid();
    const QUuid m_glideTimer = QUuid::createUuid();
};
