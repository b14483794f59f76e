#pragma once

#include "platform/required.h"

#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class ClipboardWriter;
class CopyToastManager;
class QLabel;
class QListView;
class QPushButton;
class QToolButton;
class ReduceMotionProvider;
class RunDetailPane;
class RunListModel;
class RunListView;
class TimeoutScheduling;
class ToggleSwitch;
class WallClock;
class WorkflowViewModel;

// What the host binds to the drawer: whether it is open (the open flow's
// layout), the content row's height (the host's own setting), and the two
// drawer settings. Every write goes through at once, also in mid-drag; the
// host tells the drawer of changes by calling refresh().
struct DrawerBinding {
    RequiredCall<bool()> isExpanded;
    RequiredCall<void(bool)> setExpanded;
    RequiredCall<double()> drawerHeight;
    RequiredCall<void(double)> setDrawerHeight;
    RequiredCall<double()> runListWidth;
    RequiredCall<void(double)> setRunListWidth;
    RequiredCall<bool()> openOnRun;
    RequiredCall<void(bool)> setOpenOnRun;
};

// The services the drawer reads and the toast it shows after a copy.
struct DrawerServices {
    Required<CopyToastManager> toasts;
    Required<ClipboardWriter> clipboard;
    Required<const WallClock> clock;
    Required<TimeoutScheduling> scheduler;
    // Monotonic seconds for the live log's eased scroll, on `scheduler`'s
    // scale (the scheduler's own time in tests).
    RequiredCall<double()> uiNow;
    Required<ReduceMotionProvider> motion;
};

// The run-history drawer under the flow editor: a header that always stays
// (grip, "Execution History", "Open on run", the run count, the chevron) and,
// when open, a content row with the flow's runs page by page, a divider and
// the selected run's detail pane.
//
// Sizes: the grip keeps the content row between 150 px and the room the host
// allows (the space above it less 120 px of canvas); a larger stored height
// is drawn clamped and kept until the next drag. The divider keeps the run
// list between 200 and 600 px; a stored width outside them is used as it is
// until the next divider drag.
class ExecutionDrawerView final : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMinRunListWidth = 200;
    static constexpr double kMaxRunListWidth = 600;
    static constexpr double kMinDrawerHeight = 150;
    // What the canvas keeps however far the drawer is pulled up: room for
    // its toolbar, a banner under it and the flow builder's bar at its foot,
    // none of them over another.
    static constexpr double kCanvasReserve = 170;

    ExecutionDrawerView(WorkflowViewModel& model, DrawerBinding binding, DrawerServices services,
                        QWidget* parent = nullptr);
    ~ExecutionDrawerView() override;

    // Re-reads the binding (expanded, sizes, the switch).
    void refresh();
    // The most the content row may take: the host's room above the drawer
    // less the canvas reserve.
    void setMaximumContentHeight(double height);
    double contentHeight() const;
    int headerHeight() const;

    // One step of a drag, by the pointer's travel since the press (grip:
    // vertical, up is negative; divider: horizontal).
    void beginGripDrag();
    void dragGrip(double travel);
    void beginDividerDrag();
    void dragDivider(double travel);
    void toggle();

    QWidget* header() const { return m_header; }
    QWidget* grip() const { return m_grip; }
    QWidget* headerBar() const { return m_bar; }
    QWidget* divider() const { return m_divider; }
    QWidget* content() const { return m_content; }
    ToggleSwitch* openOnRunSwitch() const { return m_switch; }
    QLabel* countLabel() const { return m_count; }
    QToolButton* chevron() const { return m_chevron; }
    RunListView* runList() const { return m_list; }
    QLabel* emptyList() const { return m_empty; }
    QPushButton* loadMoreButton() const { return m_loadMore; }
    RunDetailPane* detailPane() const { return m_pane; }
    RunListModel* runListModel() const { return m_runs; }

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refreshCount();
    void refreshList();
    void scheduleRelativeRefresh();

    WorkflowViewModel& m_model;
    DrawerBinding m_binding;
    DrawerServices m_services;
    double m_maxContent = 1e9;
    double m_dragStart = 0;
    const QUuid m_relativeTimer = QUuid::createUuid();

    QWidget* m_header;
    QWidget* m_grip;
    QWidget* m_bar;
    QLabel* m_clock;
    ToggleSwitch* m_switch;
    QLabel* m_switchLabel;
    QLabel* m_count;
    QToolButton* m_chevron;
    QWidget* m_content;
    QWidget* m_listColumn;
    RunListView* m_list;
    QLabel* m_empty;
    QPushButton* m_loadMore;
    QWidget* m_divider;
    RunDetailPane* m_pane;
    RunListModel* m_runs;
    std::optional<double> m_pressAt;
    bool m_dragging = false;
    bool m_refreshingColours = false;
    // The run list was last scrolled away from its top.
    bool m_listScrolledDown = false;
};
