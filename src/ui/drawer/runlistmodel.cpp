#include "ui/drawer/runlistmodel.h"

#include "platform/wallclock.h"
#include "ui/editor/workflowviewmodel.h"
#include "ui/runs/runlistrow.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSet>

#include <cstdlib>

namespace {

// Whether `before` is `after` with rows left out, in the same order.
bool keepsOrderOf(const QList<QUuid>& after, const QList<QUuid>& before)
{
    qsizetype at = 0;
    for (const QUuid& id : after) {
        if (at < before.size() && before[at] == id)
            ++at;
    }
    return at == before.size();
}

}  // namespace

RunListModel::RunListModel(WorkflowViewModel& model, QObject* parent) : QAbstractListModel(parent), m_model(model)
{
    for (const ExecutionRun& run : model.history().runs())
        m_ids.append(run.id);
    for (const ExecutionRun& run : model.history().runs())
        m_shownRuns.insert(run.id, run);
    m_selected = model.history().selectedRunID();
    m_loadMore = !m_ids.isEmpty() && model.history().hasMoreRuns();
    RunHistoryPager& history = model.history();
    connect(&history, &RunHistoryPager::runsChanged, this, &RunListModel::sync);
    connect(&history, &RunHistoryPager::hasMoreRunsChanged, this, &RunListModel::syncLoadMore);
    connect(&history, &RunHistoryPager::selectedRunIDChanged, this, &RunListModel::selectionChanged);
}

int RunListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_ids.size()) + (m_loadMore ? 1 : 0);
}

const ExecutionRun* RunListModel::run(int row) const
{
    const QList<ExecutionRun>& history = m_model.history().runs();
    if (row < 0 || row >= history.size() || row >= m_ids.size())
        return nullptr;
    return &history[row];
}

bool RunListModel::isSelected(int row) const
{
    return row >= 0 && row < m_ids.size() && m_selected && *m_selected == m_ids[row];
}

int RunListModel::chosenRow() const
{
    if (!m_selected || !m_model.history().isSelectionChosen())
        return -1;
    return rowOf(*m_selected);
}

int RunListModel::rowOf(const QUuid& runID) const
{
    return int(m_ids.indexOf(runID));
}

QVariant RunListModel::data(const QModelIndex& index, int role) const
{
    if (index.isValid() && index.row() == loadMoreRow())
        return role == Qt::DisplayRole ? QVariant(QStringLiteral("Load more...")) : QVariant();
    const ExecutionRun* entry = run(index.row());
    if (!entry)
        return {};
    if (role == RunIDRole)
        return entry->id;
    return {};
}

void RunListModel::sync()
{
    QList<QUuid> ids;
    const QList<ExecutionRun>& history = m_model.history().runs();
    ids.reserve(history.size());
    for (const ExecutionRun& run : history)
        ids.append(run.id);
    if (ids == m_ids) {
        announceChangedRows();
        syncLoadMore();
        return;
    }
    // Rows that left (the oldest, pushed out by new runs) are removed, and
    // runs that joined (a new one at the head, one stored from elsewhere at
    // its place by time, older pages at the end before the "Load more..."
    // row) become inserted rows: the rows that stay keep their keys.
    const QSet<QUuid> staying(ids.cbegin(), ids.cend());
    QList<QUuid> kept;
    for (const QUuid& id : m_ids) {
        if (staying.contains(id))
            kept.append(id);
    }
    if (!kept.isEmpty() && keepsOrderOf(ids, kept)) {
        for (qsizetype i = m_ids.size() - 1; i >= 0;) {
            if (staying.contains(m_ids[i])) {
                --i;
                continue;
            }
            qsizetype first = i;
            while (first > 0 && !staying.contains(m_ids[first - 1]))
                --first;
            beginRemoveRows({}, int(first), int(i));
            m_ids.remove(first, i - first + 1);
            endRemoveRows();
            i = first - 1;
        }
        for (qsizetype i = 0; i < ids.size();) {
            if (i < m_ids.size() && m_ids[i] == ids[i]) {
                ++i;
                continue;
            }
            qsizetype end = i;
            while (end < ids.size() && (i >= m_ids.size() || ids[end] != m_ids[i]))
                ++end;
            beginInsertRows({}, int(i), int(end) - 1);
            m_ids = m_ids.mid(0, i) + ids.mid(i, end - i) + m_ids.mid(i);
            endInsertRows();
            i = end;
        }
        announceChangedRows();
        syncLoadMore();
        return;
    }
    beginResetModel();
    m_ids = ids;
    m_shownRuns.clear();
    for (const ExecutionRun& run : history)
        m_shownRuns.insert(run.id, run);
    m_loadMore = !m_ids.isEmpty() && m_model.history().hasMoreRuns();
    endResetModel();
}

void RunListModel::announceChangedRows()
{
    // Under a stream of runs only the rows that changed are drawn again,
    // not the whole list at every run that joins.
    const QList<ExecutionRun>& history = m_model.history().runs();
    QHash<QUuid, ExecutionRun> shown;
    shown.reserve(history.size());
    for (qsizetype row = 0; row < history.size() && row < m_ids.size(); ++row) {
        const ExecutionRun& run = history[row];
        const auto before = m_shownRuns.constFind(run.id);
        if (before == m_shownRuns.cend() || !(*before == run))
            emit dataChanged(index(int(row)), index(int(row)));
        shown.insert(run.id, run);
    }
    m_shownRuns = std::move(shown);
}

void RunListModel::syncLoadMore()
{
    const bool wanted = !m_ids.isEmpty() && m_model.history().hasMoreRuns();
    if (wanted == m_loadMore)
        return;
    const int row = int(m_ids.size());
    if (wanted) {
        beginInsertRows({}, row, row);
        m_loadMore = true;
        endInsertRows();
    } else {
        beginRemoveRows({}, row, row);
        m_loadMore = false;
        endRemoveRows();
    }
}

void RunListModel::selectionChanged()
{
    const std::optional<QUuid> before = m_selected;
    m_selected = m_model.history().selectedRunID();
    for (const std::optional<QUuid>& id : {before, m_selected}) {
        if (!id)
            continue;
        const int row = rowOf(*id);
        if (row >= 0)
            emit dataChanged(index(row), index(row));
    }
}

RunListDelegate::RunListDelegate(const WallClock& clock, QObject* parent) : QStyledItemDelegate(parent), m_clock(clock)
{
}

void RunListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const RunListModel*>(index.model());
    const ExecutionRun* run = model ? model->run(index.row()) : nullptr;
    if (!run)
        return;
    RunListRow{*run, model->isSelected(index.row()), option.state.testFlag(QStyle::State_HasFocus)}
        .paint(*painter, option.rect, option.palette, m_clock.now());
}

QSize RunListDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const RunListModel*>(index.model());
    if (model && index.row() == model->loadMoreRow())
        return QSize(RunListRow::sizeHint().width(), m_loadMoreHeight);
    return RunListRow::sizeHint();
}

void RunListView::setModel(QAbstractItemModel* model)
{
    if (QAbstractItemModel* old = this->model())
        disconnect(old, nullptr, this, nullptr);
    QListView::setModel(model);
    if (!model)
        return;
    // The view's own handlers are connected first: the row is put back once
    // the view has taken the change in.
    for (auto signal : {&QAbstractItemModel::rowsAboutToBeInserted, &QAbstractItemModel::rowsAboutToBeRemoved})
        connect(model, signal, this, &RunListView::noteAnchor);
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model, signal, this, &RunListView::keepAnchor);
}

void RunListView::noteAnchor()
{
    m_anchor = QPersistentModelIndex();
    // Laid out as the rows stand now (rows just removed included).
    executeDelayedItemsLayout();
    const QRect shown = viewport()->rect();
    const auto inView = [&](const QModelIndex& index) { return index.isValid() && visualRect(index).intersects(shown); };
    QModelIndex anchor;
    if (m_pointerAt && shown.contains(*m_pointerAt))
        anchor = indexAt(*m_pointerAt);
    const auto* runs = qobject_cast<const RunListModel*>(model());
    if (!anchor.isValid() && runs && runs->chosenRow() >= 0 && inView(runs->index(runs->chosenRow())))
        anchor = runs->index(runs->chosenRow());
    if (!anchor.isValid()) {
        if (verticalScrollBar()->value() <= verticalScrollBar()->minimum())
            return;
        if (const int row = runs ? runs->loadMoreRow() : -1; row >= 0 && inView(runs->index(row)))
            anchor = runs->index(row);
        else
            anchor = indexAt(QPoint(1, 1));
    }
    if (!anchor.isValid())
        return;
    m_anchor = anchor;
    m_anchorAt = visualRect(anchor).top();
}

bool RunListView::viewportEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Enter: m_pointerAt = static_cast<QEnterEvent*>(event)->position().toPoint(); break;
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress: m_pointerAt = static_cast<QMouseEvent*>(event)->position().toPoint(); break;
    case QEvent::Leave: m_pointerAt.reset(); break;
    default: break;
    }
    return QListView::viewportEvent(event);
}

void RunListView::keepAnchor()
{
    const QPersistentModelIndex anchor = std::exchange(m_anchor, QPersistentModelIndex());
    if (!anchor.isValid())
        return;
    executeDelayedItemsLayout();
    QScrollBar* bar = verticalScrollBar();
    if (verticalScrollMode() == QAbstractItemView::ScrollPerPixel) {
        bar->setValue(bar->value() + visualRect(anchor).top() - m_anchorAt);
    } else {
        // A row at a time, while each step brings the row nearer its place
        // (the view may have moved already: a shorter list clamps it).
        for (int steps = 0; steps < 10000; ++steps) {
            const int off = visualRect(anchor).top() - m_anchorAt;
            const int step = off > 0 ? 1 : -1;
            if (off == 0 || (step > 0 ? bar->value() >= bar->maximum() : bar->value() <= bar->minimum()))
                break;
            bar->setValue(bar->value() + step);
            if (std::abs(visualRect(anchor).top() - m_anchorAt) >= std::abs(off)) {
                bar->setValue(bar->value() - step);
                break;
            }
        }
    }
    placeLoadMore();
}

void RunListView::keyPressEvent(QKeyEvent* event)
{
    // Space chooses the current row as Return does; the list keeps no
    // selection of its own for Space to toggle.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier && currentIndex().isValid()) {
        emit activated(currentIndex());
        event->accept();
        return;
    }
    m_keyMoving = true;
    QListView::keyPressEvent(event);
    m_keyMoving = false;
}

void RunListView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    const bool scrolls = hasAutoScroll();
    if (!m_keyMoving)
        setAutoScroll(false);
    QListView::currentChanged(current, previous);
    setAutoScroll(scrolls);
}

void RunListView::setLoadMoreWidget(QWidget* widget)
{
    m_loadMore = widget;
    widget->setParent(viewport());
    // The row comes and goes with the model's rows; the view's own handlers
    // run first, and visualRect lays out whatever they left pending.
    if (QAbstractItemModel* rows = model()) {
        connect(rows, &QAbstractItemModel::rowsInserted, this, &RunListView::placeLoadMore);
        connect(rows, &QAbstractItemModel::rowsRemoved, this, &RunListView::placeLoadMore);
        connect(rows, &QAbstractItemModel::modelReset, this, &RunListView::placeLoadMore);
    }
    placeLoadMore();
}

void RunListView::placeLoadMore()
{
    if (!m_loadMore)
        return;
    const auto* runs = qobject_cast<const RunListModel*>(model());
    const int row = runs ? runs->loadMoreRow() : -1;
    const QRect rect = row >= 0 ? visualRect(runs->index(row)) : QRect();
    if (!rect.isValid()) {
        m_loadMore->hide();
        return;
    }
    m_loadMore->setGeometry(rect.adjusted(0, 8, 0, -8));
    m_loadMore->show();
}

void RunListView::updateGeometries()
{
    QListView::updateGeometries();
    placeLoadMore();
}

void RunListView::scrollContentsBy(int dx, int dy)
{
    QListView::scrollContentsBy(dx, dy);
    placeLoadMore();
}
