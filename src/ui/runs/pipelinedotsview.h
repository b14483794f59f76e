#pragma once

#include "ui/common/uiclock.h"
#include "ui/runs-model/pipelinedots.h"

#include <QUuid>
#include <QWidget>

#include <optional>

class NodeTypeRegistry;
class ReduceMotionProvider;
class RunRegistry;
class Workflow;

// A flow as a short row of category-coloured dots in run order; while it runs,
// finished nodes are lit, the current one pulses in a blue halo, the rest are
// faded and a blue band sweeps along the track. It redraws every frame only
// while the flow runs, motion is allowed and some of it is on screen; its
// frames fall on the clock's beat, with the running logo's, so a window
// showing both repaints once a frame.
//
// A host may show a flow as running between its runs (the sidebar keeps a
// flow listed a while after its last run, so a stream of runs does not slide
// it in and out). Then the dots move only while a run is active, and until
// the sweep under way reaches the end of the track (no longer where no track
// joins them: a lone trigger's dot is still as its run ends); in between they
// keep the running look, still. Between runs the dots draw nothing, however
// long the flow waits for its next run.
class PipelineDotsView final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kFrameSeconds = 1.0 / 60.0;

    PipelineDotsView(Workflow& workflow, PipelineDots::Size size, RunRegistry& registry, const NodeTypeRegistry& types,
                     ReduceMotionProvider& motion, UiClock clock, QWidget* parent = nullptr);
    ~PipelineDotsView() override;

    void setRunning(bool running);
    bool isRunning() const { return m_running; }
    // Whether the per-frame redraw is on.
    bool isAnimating() const { return m_animating; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuild();
    void followRegistry();
    void updateAnimation();
    // Starts or stops the per-frame redraw, without drawing.
    void followScreen();
    void frame();
    // The running look in motion: a run is active, or the sweep of the one
    // that ended has not reached the end of the track.
    bool moves() const;
    // Whether a track joins the dots, for the sweep to run along: two dots
    // drawn or more, in run order. Without one, a run that ended leaves no
    // sweep to finish.
    bool hasTrack() const;

    Workflow& m_workflow;
    PipelineDots::Size m_size;
    RunRegistry& m_registry;
    const NodeTypeRegistry& m_types;
    ReduceMotionProvider& m_motion;
    UiClock m_clock;
    const QUuid m_frameTimer = QUuid::createUuid();
    PipelineDots::Dots m_dots;
    // The run progress last drawn while running.
    std::optional<RunRegistry::RunProgress> m_progress;
    // When the sweep under way as the last run ended reaches the end.
    double m_movesUntil = 0;
    bool m_running = false;
    bool m_animating = false;
};
