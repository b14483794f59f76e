#pragma once

#include "model/workflowsnapshot.h"
#include "ui/library/flowfileimport.h"
#include "ui/library/libraryenvironment.h"
#include "ui/library/librarysheets.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class AppRouter;
class QVBoxLayout;
class ClusterGridView;
class DottedGridBackground;
class FlowFolder;
class FlowTableView;
class FolderNamingPopover;
class HomeEmptyStateView;
class ImportConfirmationSheet;
class LegendView;
class NearViewList;
class NodeTypeRegistry;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class ToggleSwitch;
class UpdatePill;
class Workflow;

// The library screen: a header row (search, brand, update pill, New Flow,
// the master switch, cards or table, settings) over a scrolling page on the
// dotted grid, with the title row (statistics, grouping, sort, category
// legend) or an opened folder's breadcrumb, and the content the library
// calls for: the first-run screen, no search results, the card sections, no
// filter results or the table. Flow files dropped on the page, and flows the
// application was asked to open, are confirmed before they join the library.
class HomeView : public QWidget {
    Q_OBJECT
public:
    enum class Content { Empty, LoadFailed, NoMatch, Cards, EmptyFilter, Table };

    // Dropped flow files are read against `types`.
    HomeView(LibraryEnvironment environment, const NodeTypeRegistry& types, AppRouter& router, UpdatePill* pill,
             QWidget* brandLogo = nullptr, QWidget* parent = nullptr);
    ~HomeView() override;

    // Opens the settings window (the application sets it).
    std::function<void()> openSettings;
    // The guided tour's re-check; while it is unset the tour hooks do nothing.
    std::function<void()> tourEvaluate;
    // Asked before a dropped file's flows are taken in; message boxes over
    // this window unless a test sets its own.
    FlowFileImport::Questions importQuestions;
    // Shows an alert and calls `closed` when it goes; a window-modal message
    // box unless a test sets its own.
    std::function<void(const QString& title, const QString& text, std::function<void()> closed)> presentAlert;

    Content content() const { return m_content; }
    QString statisticsText() const;
    QLineEdit* searchField() const { return m_search; }
    ToggleSwitch* masterSwitch() const { return m_master; }
    QLabel* masterCaption() const { return m_masterCaption; }
    ClusterGridView* grid() const { return m_grid; }
    FlowTableView* table() const { return m_table; }
    HomeEmptyStateView* emptyState() const { return m_empty; }
    LegendView* legend() const { return m_legend; }
    QToolButton* sortButton() const { return m_sortButton; }
    QLabel* noMatchLabel() const { return m_noMatch; }
    QLabel* statisticsLabel() const { return m_statistics; }
    QLabel* breadcrumbBadge() const { return m_badge; }
    QWidget* breadcrumb() const { return m_breadcrumb; }
    QWidget* titleBlock() const { return m_titleBlock; }
    QScrollArea* scrollArea() const { return m_scroll; }
    ImportConfirmationSheet* importSheet() const { return m_importSheet; }
    FolderNamingPopover* folderPopover() const { return m_folderPopover; }
    // The page's context menu ("New Folder…").
    QMenu* makePageMenu();

    // Flows handed over from outside, as the import desk hands them when
    // this screen is its taker: one is confirmed first (one question at a
    // time, in the order handed), several are added at once.
    void receiveImport(const QList<WorkflowSnapshot>& flows);
    // Reads a dropped flow file on a worker and hands its flows to the import
    // desk, which picks the screen that takes them; returns at once.
    void importDroppedFile(const QString& path);
    void startNewFolder(const QList<QUuid>& workflowIDs);
    void startRename(const QUuid& folderID);
    void newFlow();
    void clearFilters();
    // The empty screen's jackpot: one more confetti burst, in the poo palette
    // for U+1F4A9.
    void jackpot(const QString& symbol);
    int confettiTrigger() const { return m_confettiTrigger; }
    std::optional<QList<QColor>> confettiPalette() const { return m_confettiPalette; }
    static const QList<QColor>& pooPalette();
    // Lays out now instead of on the next turn of the event loop.
    void refreshNow();
    // Ends a running fade at once (its last frame).
    void finishTransitions();

signals:
    void confettiRequested(int trigger);

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QWidget* makeHeader(UpdatePill* pill, QWidget* brandLogo);
    QWidget* makeTitleBlock();
    QWidget* makeBreadcrumb();
    QWidget* makeEmptyFilterResult();
    void scheduleRefresh();
    void refreshHeader();
    void refreshSortMenu();
    void updateVisibleArea();
    // The user's place: before a list lays out, the flow at the top of the
    // view and how far below the view's top it shows; after, the view
    // scrolls so it shows there again (also once the page has grown to
    // allow it). Kept until the user scrolls.
    void noteScrollAnchor(const NearViewList& list);
    void restoreScrollAnchor();
    void showArmRefusal();
    void showError();
    void showNextImportSheet();
    void answerImportSheet();
    void closeImportSheet();
    void openFolderPopover(bool rename);
    void fade(int milliseconds);
    // The Open buttons and the breadcrumb's back button: the page fades to
    // the folder or back; the folder menus and the model switch at once.
    void openFolder(const std::optional<QUuid>& folderID);

    LibraryEnvironment m_env;
    const NodeTypeRegistry& m_types;
    AppRouter& m_router;
    Content m_content = Content::Empty;
    bool m_refreshPending = false;
    qsizetype m_lastCount = -1;

    DottedGridBackground* m_background = nullptr;
    QScrollArea* m_scroll = nullptr;
    QLineEdit* m_search = nullptr;
    QAction* m_searchIcon = nullptr;  // the magnifier, drawn in the appearance shown
    ToggleSwitch* m_master = nullptr;
    QLabel* m_masterCaption = nullptr;
    QToolButton* m_cardsButton = nullptr;
    QToolButton* m_tableButton = nullptr;
    QWidget* m_titleBlock = nullptr;
    QVBoxLayout* m_column = nullptr;
    QLabel* m_statistics = nullptr;
    QToolButton* m_byTrigger = nullptr;
    QToolButton* m_byFolder = nullptr;
    QToolButton* m_sortButton = nullptr;
    LegendView* m_legend = nullptr;
    QWidget* m_breadcrumb = nullptr;
    QLabel* m_folderName = nullptr;
    QLabel* m_badge = nullptr;
    QStackedWidget* m_stack = nullptr;
    HomeEmptyStateView* m_empty = nullptr;
    QLabel* m_loadFailed = nullptr;
    QWidget* m_noMatchPage = nullptr;
    QLabel* m_noMatch = nullptr;
    QWidget* m_emptyFilter = nullptr;
    ClusterGridView* m_grid = nullptr;
    FlowTableView* m_table = nullptr;

    QPointer<ImportConfirmationSheet> m_importSheet;
    std::unique_ptr<Workflow> m_pendingImport;
    QList<WorkflowSnapshot> m_waitingImports;  // handed over, not yet asked about
    QPointer<FolderNamingPopover> m_folderPopover;
    QString m_pendingFolderName = QStringLiteral("New Folder");
    QString m_pendingFolderColor = QStringLiteral("#4B9DFF");
    QList<QUuid> m_pendingFolderWorkflowIDs;
    std::optional<QUuid> m_renamingFolderID;
    int m_confettiTrigger = 0;
    std::optional<QList<QColor>> m_confettiPalette;
    bool m_alertOpen = false;
    QPointer<class QVariantAnimation> m_fade;
    struct ScrollAnchor {
        QUuid flow;
        int offset = 0;  // the flow's top below the view's top
    };
    std::optional<ScrollAnchor> m_scrollAnchor;
    bool m_restoringScroll = false;
};
