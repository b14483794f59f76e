#pragma once

#include "model/workflow.h"
#include "ui/common/uitween.h"
#include "ui/library/homeviewmodel.h"
#include "ui/library/keyedflowwidgets.h"
#include "ui/library/libraryenvironment.h"
#include "ui/library/nearviewlist.h"
#include "ui/library/placeglide.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class FlowFolder;
class PipelineDotsView;
class QMenu;
class RunSparklineView;

// The library's table: a header of sortable columns (flow, watching,
// pipeline, runs, nodes, updated) over stacked section cards (running now,
// favourites, folders and Ungrouped or trigger groups), or one opened folder.
// Rows have one height; only rows near the visible area get their pipeline
// and sparkline widgets, kept by row key while they stay near. Changes are
// laid out once per turn of the event loop.
class FlowTableView final : public NearViewList {
    Q_OBJECT
public:
    static constexpr int kHeaderBarHeight = 34;
    static constexpr int kSectionHeaderHeight = 52;
    static constexpr int kRowHeight = 48;
    static constexpr std::array<double, 5> kFractions{0.16, 0.18, 0.16, 0.06, 0.11};

    struct Actions {
        std::function<void(Workflow&)> onOpen;
        std::function<void(const QUuid&)> onToggle;
        std::function<void(const QUuid&)> onDelete;
        std::function<void(const QList<QUuid>&)> onBulkDelete;
        std::function<void(const QUuid&)> onToggleFavorite;
        std::function<void(FlowFolder&)> onRenameFolder;
        std::function<void(const QList<QUuid>&)> onCreateFolder;
        // A section's Open button; without it the button opens the folder
        // in the model directly.
        std::function<void(const QUuid&)> onOpenFolder;
    };

    enum class ItemKind { RunningHeader, SectionHeader, Row, EmptyLine };
    struct Item {
        ItemKind kind;
        QRect rect;
        QString key;  // section key or row key
        QString title;
        QString icon;
        QColor accent;
        int count = 0;
        std::optional<QUuid> folderID;
        QPointer<Workflow> flow;
        QColor tint;  // invalid: none
    };
    struct Card {
        QRect rect;
        QString sectionKey;              // empty: no drop, no collapse
        std::optional<QUuid> dropFolder; // valid with droppable
        bool droppable = false;
        QColor accent;
        bool running = false;
    };

    FlowTableView(LibraryEnvironment environment, Actions actions, QWidget* parent = nullptr);
    ~FlowTableView() override;

    void setActions(Actions actions) { m_actions = std::move(actions); }
    // Asked before onDelete; a message box unless a test sets its own.
    std::function<bool(const QString& title, const QString& message)> confirmDelete;

    // Widths of name, watching, pipeline, runs, nodes, updated at the
    // measured width (800 until the table has one).
    std::array<double, 6> columnWidths() const;
    double tableWidth() const { return m_tableWidth; }
    QRect headerCellRect(int column) const;
    const QList<Item>& items() const { return m_items; }
    const QList<Card>& cards() const { return m_cards; }
    QSet<QString> collapsedSections() const { return m_collapsed; }
    std::optional<QString> hoveredRowID() const { return m_hovered; }
    std::optional<QString> dropTargetKey() const { return m_dropKey; }
    int rowWidgetCount() const { return int(m_rowWidgets.size()); }

    // A sort or a collapse cross-fades the visible table from how it looked
    // to its new arrangement over 0.15 s.
    static constexpr double kRearrangeSeconds = 0.15;
    void clickHeader(int column);
    void toggleSection(const QString& key);
    bool isCrossFading() const;
    // How much of the old arrangement still shows: 1 at the start, 0 done.
    double crossFadeOpacity() const;
    QMenu* makeHeaderMenu();
    QMenu* makeFolderMenu(const std::optional<QUuid>& folderID);
    QMenu* makeRowMenu(Workflow& flow);
    // What a pointer at `position` is told: the status of the row whose dot
    // it rests on, "Open " and the title on a folder's Open button; empty
    // elsewhere. The accessibility labels of those pieces say the same.
    QString toolTipAt(const QPoint& position) const;
    QString statusText(const Workflow& flow) const;
    static QString openButtonText(const Item& header) { return QStringLiteral("Open ") + header.title; }
    QRect statusDotRect(const Item& row) const;
    QRect openButtonRect(const Item& header) const;
    QString runsText(const Workflow& flow) const;
    QString failuresText(const Workflow& flow) const;
    QString updatedText(const Workflow& flow) const;
    static QString sortItemText(LibraryLists::SortField field, bool ascending);
    QList<std::pair<QUuid, QRect>> flowPlaces() const override;
    // Where the flow's row is drawn now: at its place, or on its way there
    // while a layout of what runs changed lands.
    std::optional<QRect> shownRowPlace(const QUuid& flow) const;
    bool isGliding() const { return m_glide.isGliding(); }

protected:
    bool event(QEvent* event) override;
    void layOut() override;
    void placeWidgets() override;
    void refreshInPlace() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct RowWidgets {
        PipelineDotsView* pipeline = nullptr;
        RunSparklineView* sparkline = nullptr;
    };
    RowWidgets makeRowWidgets(Workflow& flow);
    void beginCrossFade();
    void setHovered(const std::optional<QString>& key);
    const Item* itemAt(const QPoint& position) const;
    const Card* dropCardAt(const QPoint& position) const;
    QRect starRect(const Item& row) const;
    void paintHeaderBar(class QPainter& painter);
    void paintRow(class QPainter& painter, const Item& row);
    // Clips `painter` to the inside of the card that holds `area`.
    void clipToCard(class QPainter& painter, const QRect& area) const;
    void paintSectionHeader(class QPainter& painter, const Item& header);
    // What each piece of the table (header bar, section frames, headers,
    // rows) shows and where, by the place it is drawn in.
    QHash<QString, QRect> paintedPieces() const;
    void repaintChangedPieces();

    LibraryEnvironment m_env;
    Actions m_actions;
    QList<Item> m_items;
    QList<Card> m_cards;
    KeyedFlowWidgets<RowWidgets> m_rowWidgets;
    QSet<QString> m_collapsed;
    // The pieces as the last layout drew them: a layout repaints the places
    // of the pieces that came, went or read differently, not the whole table.
    QHash<QString, QRect> m_painted;
    std::optional<QString> m_hovered;
    std::optional<QString> m_dropKey;
    double m_tableWidth = 800;
    QPoint m_pressPosition;
    std::optional<QString> m_pressedRow;
    class CrossFade;
    CrossFade* m_crossFade;
    UiTween m_crossFadeTween;
    // What runs changed moves whole sections (one opening above the others,
    // one closing): each slides from where it stood, rows and all, so the
    // eye can follow. By card: "running", "open", or its section key.
    static QString glideKey(const Card& card);
    void paintCard(QPainter& painter, const Card& card);
    void paintItem(QPainter& painter, const Item& item);
    // How far the card's pieces stand from their places now.
    int glideOffset(const Card& card) const;
    int glideOffsetAt(const QRect& piece) const;
    PlaceGlide m_glide;
    const QUuid m_glideFrame = QUuid::createUuid();
};
