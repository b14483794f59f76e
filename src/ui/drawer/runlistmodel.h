#pragma once

#include <optional>

#include "engine/executionrun.h"

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QStyledItemDelegate>

class WallClock;
class WorkflowViewModel;

// The open flow's runs, newest first, as list rows keyed by run id: a new run
// at the head or a page at the end becomes inserted rows, a run that changed
// in place a changed row, and the selection a repaint of the two rows it
// concerns; only a reordering resets the list. While more runs wait to be
// loaded, one more row follows the runs: the place of "Load more...".
class RunListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int RunIDRole = Qt::UserRole + 1;

    explicit RunListModel(WorkflowViewModel& model, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // The rows that are runs (all rows but the "Load more..." row).
    int runCount() const { return int(m_ids.size()); }
    // The "Load more..." row, or -1 while no more runs wait.
    int loadMoreRow() const { return m_loadMore ? int(m_ids.size()) : -1; }
    // The run of a row; null out of range and for the "Load more..." row.
    const ExecutionRun* run(int row) const;
    bool isSelected(int row) const;
    // The row of the run the user chose (not one the list follows), or -1.
    int chosenRow() const;
    int rowOf(const QUuid& runID) const;

private:
    void sync();
    void syncLoadMore();
    void selectionChanged();
    // The rows whose run now looks other than when last shown.
    void announceChangedRows();

    WorkflowViewModel& m_model;
    QList<QUuid> m_ids;
    // The runs as their rows last showed them (shared copies).
    QHash<QUuid, ExecutionRun> m_shownRuns;
    std::optional<QUuid> m_selected;
    bool m_loadMore = false;
};

// The run list: the runs' rows and, over the "Load more..." row, the widget
// the drawer gives it, so the button scrolls with the runs as their last row.
//
// Rows that come in or go above what is in view keep what is in view in
// place: nothing moves under the pointer, and a run the user chose stays
// where it was seen. The list scrolled to its top, with the pointer
// elsewhere and no chosen run in view, follows the newest run; otherwise
// the row under the pointer stays under it, else the chosen run where it
// is, else ("Load more..." in view) that row, else the row at the top of
// the view. A list too short to scroll cannot keep a row in place: it
// keeps all it can, which is every row once the list fills its view.
class RunListView final : public QListView {
    Q_OBJECT
public:
    using QListView::QListView;
    void setModel(QAbstractItemModel* model) override;
    // The widget becomes a child of the viewport, shown only over that row.
    void setLoadMoreWidget(QWidget* widget);
    void placeLoadMore();

protected:
    bool viewportEvent(QEvent* event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Scrolls to the current row only when the keys moved it: a current row
    // that moves because rows came or went (its own pushed out at the end)
    // takes the list nowhere.
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    // Before rows come or go: the row kept in place ("Load more..." when it
    // is in view, else the row at the top of the view), unless the list is
    // scrolled to its top.
    void noteAnchor();
    // After: scrolls the noted row back to where it was.
    void keepAnchor();

    QWidget* m_loadMore = nullptr;
    // Where the pointer is over the rows, while it is.
    std::optional<QPoint> m_pointerAt;
    bool m_keyMoving = false;
    QPersistentModelIndex m_anchor;
    int m_anchorAt = 0;
};

// Paints each row as a RunListRow, with the relative start at the clock's now.
class RunListDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    RunListDelegate(const WallClock& clock, QObject* parent = nullptr);
    // The "Load more..." row's height: the button's and 8 px above and below.
    void setLoadMoreHeight(int height) { m_loadMoreHeight = height; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const WallClock& m_clock;
    int m_loadMoreHeight = 36;
};
