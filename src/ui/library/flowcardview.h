#pragma once

#include "model/workflow.h"
#include "ui/common/uitween.h"
#include "ui/library/libraryenvironment.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>

class PipelineDotsView;
class QMenu;
class QVariantAnimation;
class RunningGlowOverlay;
class ScaleEffect;
class Workflow;

// One card of the library's grid: the flow's status, name, AI badge,
// favourite star, node pipeline, trigger and run counts. A click opens the
// flow; the context menu toggles favourite and enabled, shares and deletes
// (after a confirmation); dragging it moves the flow between folders, or out
// of the application as a flow file. Like a button, it takes the focus by Tab
// (drawn as a ring) and Return or Space opens the flow. 130 px high.
class FlowCardView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 130;

    struct Actions {
        std::function<void()> onOpen;
        std::function<void()> onToggle;
        std::function<void()> onDelete;
        std::function<void()> onToggleFavorite;  // may be empty
        // "New Folder with This Flow…"; without it the menu has no such item.
        std::function<void()> onNewFolder;
    };

    FlowCardView(Workflow& workflow, LibraryEnvironment environment, Actions actions, QWidget* parent = nullptr);
    ~FlowCardView() override;

    Workflow& workflow() const { return *m_workflow; }
    void setActions(Actions actions) { m_actions = std::move(actions); }
    // Asked before onDelete; answers whether to delete. A message box unless
    // a test sets its own.
    std::function<bool(const QString& title, const QString& message)> confirmDelete;

    // The context menu as it reads now, parented to the card's window (the
    // caller owns it).
    QMenu* makeMenu();
    // The texts the card shows, for tests and accessibility.
    QString statusLabel() const;
    QString runsText() const;
    QString failuresText() const;
    bool starVisible() const;
    double starScale() const { return m_starScale; }
    bool isStarBouncing() const { return m_starBounce; }
    QRect starRect() const;
    void pressStar();
    void share();
    // Marked as the target of a flow dragged over it: grown by 5 % about its
    // centre under a blue border, both eased in and out over 0.2 s (at once
    // when the desktop asks for reduced motion).
    void setDropTarget(bool target);
    bool isDropTarget() const { return m_dropTarget; }
    static constexpr double kDropScale = 1.05;
    static constexpr double kDropSeconds = 0.2;
    // 1 at rest, kDropScale when marked, in between while it eases.
    double dropScale() const { return 1.0 + (kDropScale - 1.0) * m_dropMark; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void refreshStatus();
    void applyDropMark(double mark);

    QPointer<Workflow> m_workflow;
    LibraryEnvironment m_env;
    Actions m_actions;
    PipelineDotsView* m_pipeline;
    RunningGlowOverlay* m_glow;
    QVariantAnimation* m_starAnimation;
    const QUuid m_starReset = QUuid::createUuid();
    double m_starScale = 1.0;
    bool m_starBounce = false;
    bool m_hovering = false;
    bool m_dropTarget = false;
    double m_dropMark = 0;  // 0 unmarked … 1 marked
    UiTween m_dropTween;
    ScaleEffect* m_scaleEffect = nullptr;  // only while grown
    QPoint m_pressPosition;
    bool m_pressed = false;
    QString m_shown;
};
