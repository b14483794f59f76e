#pragma once

#include "ui/library/flowcardview.h"
#include "ui/library/flowcluster.h"
#include "ui/library/keyedflowwidgets.h"
#include "ui/library/libraryenvironment.h"
#include "ui/library/nearviewlist.h"
#include "ui/library/placeglide.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <QUuid>

#include <functional>
#include <optional>

class QMenu;

// The card view's sections: one framed section per cluster of the model, its
// header and its cards in a grid of 240 to 300 px columns. Only the cards
// near the visible area exist; each is kept by its key (the section's id and
// the flow's id) while it stays near, so hover and focus survive a redraw.
// Changes are gathered and laid out once per turn of the event loop.
//
// Drops: a flow dragged from the library onto a folder section moves into the
// folder, onto Ungrouped out of its folder; onto an ungrouped card (folder
// grouping) it proposes a new folder with the card's flow.
class ClusterGridView final : public NearViewList {
    Q_OBJECT
public:
    struct Section {
        FlowCluster cluster;
        QRect frame;
        QList<std::pair<QString, QRect>> cards;  // key, place
    };

    ClusterGridView(LibraryEnvironment environment, QWidget* parent = nullptr);
    ~ClusterGridView() override;

    // The actions of a card for its flow.
    std::function<FlowCardView::Actions(Workflow&)> cardActions;
    // A flow dropped on another flow's card: [dragged, target].
    std::function<void(const QList<QUuid>&)> onCardDrop;
    std::function<void(const QUuid& folderID)> onRenameFolder;

    const QList<Section>& sections() const { return m_sections; }
    // The cards that exist now, by key.
    QHash<QString, FlowCardView*> cards() const;
    std::optional<QString> dropTargetClusterID() const { return m_dropCluster; }
    std::optional<QUuid> dropTargetFlowID() const { return m_dropFlow; }
    QMenu* makeFolderMenu(const QUuid& folderID);

    QList<std::pair<QUuid, QRect>> flowPlaces() const override;

    static int columnCount(int width);
    static QString taggedID(const FlowCluster& cluster, const Workflow& flow);

protected:
    void layOut() override;
    void placeWidgets() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // A pointer coming over the cards finds them at their places: a glide
    // under way ends.
    void enterEvent(QEnterEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

public:
    // What a drop at `position` would do: a card, a folder section or
    // Ungrouped, or nothing.
    struct DropTarget {
        std::optional<QUuid> card;          // the target card's flow
        std::optional<QString> clusterID;   // the target section
        std::optional<QUuid> folderID;      // the section's folder, none for Ungrouped
    };
    std::optional<DropTarget> dropTargetAt(const QPoint& position, const QUuid& dragged) const;

private:
    void setHover(const std::optional<QString>& cluster, const std::optional<QUuid>& flow);
    QColor accentColor(const FlowCluster& cluster) const;

    LibraryEnvironment m_env;
    QList<Section> m_sections;
    // Weak: a flow freed before the next layout (a load released it) is
    // not read through here.
    QHash<QString, QPointer<Workflow>> m_flowOfKey;
    KeyedFlowWidgets<FlowCardView*> m_cards;
    QString m_shape;
    std::optional<QString> m_dropCluster;
    std::optional<QUuid> m_dropFlow;
    // Cards moved by what runs changed slide to their new places.
    PlaceGlide m_glide;
    const QUuid m_glideFrame = QUuid::createUuid();
};
