#pragma once

#include <QWidget>

class AppRouter;
class FNodeMark;
class HomeViewModel;
class QLabel;
class QLineEdit;
class QListWidget;
class AmbientUpdateState;

// The identity block at the top of the sidebar: the mark (pulsing while runs
// are in progress or an update check runs), the name and the version.
class SidebarIdentityCluster : public QWidget {
    Q_OBJECT
public:
    SidebarIdentityCluster(HomeViewModel& homeVM, AmbientUpdateState& updates, QWidget* parent = nullptr);
    // The application's version text, or "—" when it has none.
    static QString appVersion();
    FNodeMark* mark() const { return m_mark; }

private:
    void refresh();
    HomeViewModel& m_homeVM;
    AmbientUpdateState& m_updates;
    FNodeMark* m_mark;
};

// The library's sidebar: identity, then the flows by name with a filter;
// choosing one opens it.
class WorkflowSidebarView : public QWidget {
    Q_OBJECT
public:
    WorkflowSidebarView(HomeViewModel& homeVM, AppRouter& router, AmbientUpdateState& updates,
                        QWidget* parent = nullptr);
    QListWidget* list() const { return m_list; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    HomeViewModel& m_homeVM;
    AppRouter& m_router;
    QLineEdit* m_filter;
    QListWidget* m_list;
    QLabel* m_count;
};

// The node palette beside an open flow: every node type by kind, with a
// search field, and a way back to the library.
class NodeTypeSidebarView : public QWidget {
    Q_OBJECT
public:
    NodeTypeSidebarView(AppRouter& router, HomeViewModel& homeVM, AmbientUpdateState& updates,
                        QWidget* parent = nullptr);

    // Builds the list now if it waits to be built (the window calls it once
    // its first frame is drawn, so the editor opens without waiting for it).
    void prepare();
    bool isBuilt() const { return !m_stale; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Builds the list while it is shown; hidden, it only notes that the list
    // must be built before it shows.
    void rebuild();
    void build();
    QLineEdit* m_search;
    QListWidget* m_list;
    bool m_stale = true;
};
