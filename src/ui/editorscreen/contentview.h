#pragma once

#include "platform/optionalservice.h"

#include "ui/editorscreen/editorpresenter.h"

#include <QWidget>

#include <functional>
#include <memory>

class CoachContentViewWiring;
class CoachTourController;
class EditorBanners;
class ExecutionDrawerView;
class EditorHeaderBar;
class EditorToolbar;
class FlowBuilderCapsuleView;
class IconController;
class NotificationCenter;
class RunIndicators;

// The part of the editor row that holds the canvas, with the toolbar, the run
// indicators and the banners floating over it.
class CanvasArea final : public QWidget {
    Q_OBJECT
public:
    CanvasArea(EditorPresenter& presenter, QWidget* parent = nullptr);

    QWidget* canvas() const { return m_canvas; }
    // Puts the canvas under the overlays (replacing the one before).
    void setCanvas(QWidget* canvas);
    EditorToolbar* toolbar() const { return m_toolbar; }
    RunIndicators* indicators() const { return m_indicators; }
    EditorBanners* banners() const { return m_banners; }
    // The AI flow builder's chat, while the builder is on, a default provider
    // exists and the screen holds a service; none otherwise.
    FlowBuilderCapsuleView* capsule() const { return m_capsule; }
    // Makes, keeps or drops the capsule as the screen's builder says.
    void updateCapsule();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    EditorPresenter& m_presenter;
    QWidget* m_canvas;
    EditorToolbar* m_toolbar;
    RunIndicators* m_indicators;
    EditorBanners* m_banners;
    FlowBuilderCapsuleView* m_capsule = nullptr;
};

// The handle between canvas and inspector: dragging it left widens the
// inspector, within its bounds.
class InspectorHandle final : public QWidget {
    Q_OBJECT
public:
    InspectorHandle(EditorPresenter& presenter, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(5, 10); }

signals:
    void dragged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    EditorPresenter& m_presenter;
    std::optional<double> m_lastX;
};

// The flow editor screen of one open flow: header, canvas area with its
// overlays, inspector and run drawer around its presenter. The inspector is a
// slot that keeps its size until its panel joins.
class ContentView final : public QWidget {
    Q_OBJECT
public:
    // Without the icon controller the header shows no brand logo.
    ContentView(Workflow& flow, AppRouter& router, HomeViewModel& homeVM, EditorPresenter::Dependencies dependencies,
                OptionalService<IconController> icons = {}, QWidget* parent = nullptr);
    ~ContentView() override;

    EditorPresenter& presenter() const { return *m_presenter; }
    EditorHeaderBar* header() const { return m_header; }
    CanvasArea* canvasArea() const { return m_canvasArea; }
    InspectorHandle* inspectorHandle() const { return m_handle; }
    QWidget* inspector() const { return m_inspector; }
    // Puts the inspector panel into its slot (replacing one put before); the
    // slot keeps the width the handle gives it.
    void setInspectorPanel(QWidget* panel);
    QWidget* inspectorPanel() const { return m_inspectorPanel; }
    ExecutionDrawerView* drawer() const { return m_drawer; }

    // The screen goes: saves and unregisters (see EditorPresenter::leave).
    void leave();

    // The flow menu's actions, with their panels and alerts.
    void shareFlow();
    void exportFlowAsJSON();
    void importFlowFromJSON();
    void confirmDeleteFlow();
    // Opens the settings window; set by the main window.
    std::function<void()> openSettings;
    // Follows the guided tour on this screen (none: the tour is left alone).
    void setCoachController(OptionalService<CoachTourController> controller, NotificationCenter& notifications);
    CoachContentViewWiring* coachWiring() const { return m_coachWiring; }

    // The screen's background: the canvas colour of the current appearance.
    static QColor opaqueBackground(bool dark);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applySizes();
    // Makes the field being edited on this screen hand its value over.
    void commitFocusedField();
    void fitDrawer();
    void applyBackground();
    void showError(const QString& title, const QString& message);

    std::unique_ptr<EditorPresenter> m_presenter;
    EditorHeaderBar* m_header;
    CanvasArea* m_canvasArea;
    InspectorHandle* m_handle;
    QWidget* m_inspector;
    QWidget* m_inspectorPanel = nullptr;
    ExecutionDrawerView* m_drawer;
    CoachContentViewWiring* m_coachWiring = nullptr;
    bool m_applyingBackground = false;
    bool m_retonePending = false;
    // The opaque ground last set on the editor and its parts.
    QColor m_background;
};
