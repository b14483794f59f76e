#pragma once

#include "engine/executionrun.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

class WallClock;
class WorkflowViewModel;

// The open flow's runs, newest first, as list rows keyed by run id: a new run
// at the head or a page at the end becomes inserted rows, a run that changed
// in place a changed row, and the selection a repaint of the two rows it
// concerns; only a reordering resets the list.
class RunListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int RunIDRole = Qt::UserRole + 1;

    explicit RunListModel(WorkflowViewModel& model, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // The run of a row; null out of range.
    const ExecutionRun* run(int row) const;
    bool isSelected(int row) const;
    int rowOf(const QUuid& runID) const;

private:
    void sync();
    void selectionChanged();

    WorkflowViewModel& m_model;
    QList<QUuid> m_ids;
    std::optional<QUuid> m_selected;
};

// Paints each row as a RunListRow, with the relative start at the clock's now.
class RunListDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    RunListDelegate(const WallClock& clock, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const WallClock& m_clock;
};
