#pragma once

#include "catalog/nodetypedefinition.h"
#include "platform/required.h"
#include "ui/common/uiclock.h"

#include <QHash>
#include <QMetaObject>
#include <QSet>
#include <QWidget>

class AmbientUpdateState;
class AppRouter;
class FlowSwitcherView;
class HomeViewModel;
class NodeTypeCard;
class NodeTypeRegistry;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class ReduceMotionProvider;
class RunRegistry;
class SidebarIdentityCluster;

// The node palette beside an open flow: the identity block, the flow
// switcher and a search field above every registered node type as a card,
// by category in sections that fold. Cards are dragged onto the canvas.
//
// Its own state is the search text, the field's focus and the folded
// categories: kept while flows are switched, reset when the library shows.
// The cards are built once per set of registered types (when the palette
// first shows, or once the window's first frame is drawn); a search only
// shows and hides them.
class NodeTypeSidebarView final : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        Required<AppRouter> router;
        Required<HomeViewModel> homeVM;
        Required<const NodeTypeRegistry> registry;
        Required<RunRegistry> runs;
        Required<AmbientUpdateState> updates;
        Required<ReduceMotionProvider> motion;
        UiClock clock;
    };

    static constexpr double kCollapseSeconds = 0.2;

    explicit NodeTypeSidebarView(Dependencies dependencies, QWidget* parent = nullptr);
    ~NodeTypeSidebarView() override;

    // Builds the cards now if they wait to be built.
    void prepare();
    bool isBuilt() const { return !m_stale; }

    // --- state ---
    QString searchText() const;
    void setSearchText(const QString& text);
    bool isSearching() const;
    QSet<NodeCategory> collapsedCategories() const { return m_collapsed; }
    // Folds or unfolds the section (what its header's click does).
    void toggleCategory(NodeCategory category);
    // Forgets the search, the focus and the folds.
    void reset();

    // --- what the palette shows (for tests) ---
    SidebarIdentityCluster* identity() const { return m_identity; }
    FlowSwitcherView* switcher() const { return m_switcher; }
    QLineEdit* searchField() const { return m_search; }
    QToolButton* clearButton() const { return m_clear; }
    QList<NodeCategory> visibleSections() const;
    QStringList visibleCardIDs(NodeCategory category) const;
    int badgeCount(NodeCategory category) const;
    bool isSectionOpen(NodeCategory category) const;
    // "chevron.right" while folded, else "chevron.down", also while a search
    // holds the section open.
    QString chevronSymbol(NodeCategory category) const;
    QAbstractButton* sectionHeader(NodeCategory category) const;
    NodeTypeCard* card(const QString& typeID) const;
    bool isEmptyStateShown() const;
    QString emptyStateText() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Section;

    void requestBuild();
    void build();
    void applyFilter();
    void followSelection();

    Dependencies m_deps;
    SidebarIdentityCluster* m_identity;
    FlowSwitcherView* m_switcher;
    QLineEdit* m_search;
    QToolButton* m_clear;
    QScrollArea* m_scroll;
    QVBoxLayout* m_sectionsLayout;
    QWidget* m_emptyState;
    QLabel* m_emptyText;
    QWidget* m_hairline;
    std::vector<std::unique_ptr<Section>> m_sections;
    QHash<QString, NodeTypeCard*> m_cards;
    QSet<NodeCategory> m_collapsed;
    QString m_appliedQuery;
    bool m_stale = true;
    QMetaObject::Connection m_nameConnection;
};
