#pragma once

#include "platform/desktopopener.h"
#include "ui/common/clipboardwriter.h"

#include <QList>
#include <QMainWindow>
#include <QPointer>

#include <memory>
#include <optional>

class CoachOverlay;
class ConfettiOverlay;
class ContentView;
class CoordinatorArming;
class FerrowispsApp;
class InspectorServices;
class MessageBoxConfirmation;
class NodeTypeSidebarView;
class WorkflowViewModel;
class QAction;
class QLabel;
class QSplitter;
class QStackedWidget;
class Workflow;

// A main window: the sidebar beside the library or the open flow, the menus,
// the copy toast at the top, and a banner when the database could not be set
// up. Several can be open; they all show the one router and library.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static inline constexpr int minimumWidth = 1200;
    static inline constexpr int minimumHeight = 700;
    static inline constexpr int idealWidth = 1280;
    static inline constexpr int idealHeight = 800;
    static inline constexpr int sidebarMinimum = 220;
    static inline constexpr int sidebarIdeal = 260;
    static inline constexpr int sidebarMaximum = 440;

    explicit MainWindow(FerrowispsApp& app, QWidget* parent = nullptr);

    // The size a new window opens at: the ideal size where the screen's free
    // area (`available`, less the window's frame) holds it, else that area,
    // even below the minimum: a window larger than its screen is cut.
    static QSize firstSize(const QRect& available);
    // Where a new window's frame goes once the frame's margins are known:
    // the first size for what the frame leaves of the screen's free area,
    // where the window manager placed it (`placed`, the frame's geometry)
    // moved just as far as it takes to lie inside that area.
    static QRect fittedFrame(const QRect& available, const QMargins& frame, const QRect& placed);
    ~MainWindow() override;

    QSplitter* splitter() const { return m_splitter; }
    QWidget* sidebar() const;
    QWidget* detail() const;
    QAction* backToHomeAction() const { return m_backToHome; }
    QAction* checkForUpdatesAction() const { return m_checkForUpdates; }
    QLabel* problemBanner() const { return m_problem; }
    // The editor model of the open flow, through which its trigger fires and
    // agent runs play; null on the library.
    WorkflowViewModel* flowModel() const;
    // The editor screen of the open flow; null on the library.
    ContentView* editor() const { return m_editor; }
    // Stores the open flow's edits now and waits for the write; says what
    // could not be stored. Nothing when the library shows.
    std::optional<QString> storeOpenFlow();
    // The guided tour over the window's content, and the library's confetti.
    CoachOverlay* coachOverlay() const { return m_coachOverlay; }
    ConfettiOverlay* confetti() const { return m_confetti; }

    // Shows (or hides, for an empty text) the problem banner above the content.
    void showProblem(const QString& text);
    // The banner of what cannot be stored now: flows (the database could not
    // be set up) and runs (an event's run could not be recorded).
    void showStoreProblems();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildMenus();
    void showSelection(Workflow* flow);
    void closeEditor();

    FerrowispsApp& m_app;
    QSplitter* m_splitter;
    QStackedWidget* m_sidebarStack;
    QStackedWidget* m_detailStack;
    QWidget* m_library;
    QWidget* m_librarySidebar;
    NodeTypeSidebarView* m_paletteSidebar;
    ContentView* m_editor = nullptr;
    // Screens closed and not deleted yet: they go once the slot that closed
    // them has returned, or with this window, before the members they use.
    QList<QPointer<ContentView>> m_closedEditors;
    CoachOverlay* m_coachOverlay = nullptr;
    ConfettiOverlay* m_confetti = nullptr;
    std::unique_ptr<CoordinatorArming> m_arming;
    std::unique_ptr<MessageBoxConfirmation> m_confirmation;
    SystemClipboardWriter m_clipboard;
    SystemDesktopOpener m_opener;
    std::unique_ptr<InspectorServices> m_inspectorServices;
    QLabel* m_problem;
    QAction* m_backToHome = nullptr;
    QAction* m_checkForUpdates = nullptr;
    bool m_appeared = false;
    // The size the window was given when made, until it first shows.
    QSize m_firstSize;
    // Until the frame's margins are known (the window manager tells them
    // some time after the first show) and the frame is fitted to the
    // screen, unless someone sized the window first.
    bool m_fitsFrame = true;
    void fitFrameToScreen();
    bool m_painted = false;
    bool m_libraryShown = false;
};
