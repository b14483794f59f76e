#pragma once

#include "platform/required.h"
#include "ui/common/uiclock.h"

#include <QHash>
#include <QSet>
#include <QUuid>
#include <QWidget>

class AmbientUpdateState;
class AppRouter;
class CollapseBox;
class HomeViewModel;
class LayoutHold;
class QAbstractButton;
class QScrollArea;
class QVBoxLayout;
class RecentRunRowView;
class ReduceMotionProvider;
class RunRegistry;
class RunningFlowRow;
class SidebarFilterRow;
class SidebarIdentityCluster;
class SidebarSectionHeader;
class WallClock;
class Workflow;

// The library's sidebar: the identity block and New Flow above; the flows
// running now, the library's status filters and its trigger groups in a
// scrolling list; the five newest runs pinned below. It keeps nothing of its
// own: the rows follow the library model, the router and the run registry in
// place, and its clicks set the library's filters or open a flow.
class WorkflowSidebarView final : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        Required<HomeViewModel> homeVM;
        Required<AppRouter> router;
        Required<RunRegistry> runs;
        Required<AmbientUpdateState> updates;
        Required<ReduceMotionProvider> motion;
        UiClock clock;                       // animations and the recent runs' minute
        Required<const WallClock> wallClock; // the date the recent runs are told against
    };

    static constexpr double kRecentRefreshSeconds = 60;
    static constexpr int kRecentRowLimit = 5;
    static constexpr double kRunningAnimationSeconds = 0.25;
    // The space between the list's sections.
    static constexpr int kSectionGap = 18;

    explicit WorkflowSidebarView(Dependencies dependencies, QWidget* parent = nullptr);
    ~WorkflowSidebarView() override;

    // --- what the sidebar shows (for tests) ---
    SidebarIdentityCluster* identity() const { return m_identity; }
    QAbstractButton* newFlowButton() const { return m_newFlow; }
    CollapseBox* runningSection() const { return m_runningSection; }
    bool isRunningSectionShown() const;
    SidebarSectionHeader* runningHeader() const { return m_runningHeader; }
    // The running rows on their way in or staying, in list order.
    QList<RunningFlowRow*> runningRows() const;
    QList<SidebarFilterRow*> libraryRows() const { return m_libraryRows; }
    QList<SidebarFilterRow*> triggerRows() const;
    QStringList triggerRowKeys() const;
    bool isTriggerSectionShown() const;
    bool isRecentPanelShown() const;
    QList<RecentRunRowView*> recentRows() const;
    // Section titles in the order they show.
    QStringList visibleSections() const;

    // What holds "Running now" while the user may be reaching for a row.
    LayoutHold& runningHold() const { return *m_runningHold; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // The recent runs under the pointer wait for it to leave: no row changes
    // run under a click.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createWorkflow();
    // "Running now" as the model has it now, unless the hold waits; the flows
    // shown, less those that left the library, while it does.
    void refreshRunning();
    void showRunning(const QSet<QUuid>& runningIDs);
    void refreshCounts();
    void refreshSelection();
    void refreshRecent();
    void scheduleRecentTick();
    bool motionAllowed() const;

    Dependencies m_deps;
    SidebarIdentityCluster* m_identity;
    QAbstractButton* m_newFlow;
    QScrollArea* m_scroll;
    CollapseBox* m_runningSection;
    SidebarSectionHeader* m_runningHeader;
    QVBoxLayout* m_runningRows;
    // The running rows by flow, each in a box that slides it in and out.
    QHash<QUuid, CollapseBox*> m_running;
    // Flows joining or leaving "Running now" wait while the pointer moves
    // over the window (not while it rests: a hover holds nothing for ever);
    // the section and its rows slide, so the eye follows what moves.
    LayoutHold* m_runningHold;
    QSet<QUuid> m_runningShown;
    bool m_runningWaiting = false;
    QList<SidebarFilterRow*> m_libraryRows;
    QWidget* m_triggerSection;
    QVBoxLayout* m_triggerRowsLayout;
    QHash<QString, SidebarFilterRow*> m_triggerRows;
    QWidget* m_recentPanel;
    QVBoxLayout* m_recentRowsLayout;
    QHash<QUuid, RecentRunRowView*> m_recentRows;
    QList<QUuid> m_recentOrder;
    bool m_recentHovered = false;
    bool m_recentWaiting = false;
    const QUuid m_recentTick = QUuid::createUuid();
};
