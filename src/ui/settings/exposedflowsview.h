#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QUuid>

// One flow of the exposure list.
struct ExposedFlowRow {
    QUuid id;
    QString name;
    bool exposed = false;
    bool destructive = false;
    bool operator==(const ExposedFlowRow&) const = default;
};

// The exposure list's rows, keyed by flow id.
class ExposedFlowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { IDRole = Qt::UserRole + 1, ExposedRole, DestructiveRole };

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void setRows(QList<ExposedFlowRow> rows);
    const QList<ExposedFlowRow>& rows() const { return m_rows; }
    // Changes one row's flag (its switch repaints); false for an unknown id.
    bool setExposed(const QUuid& id, bool exposed);
    int rowOf(const QUuid& id) const;

private:
    QList<ExposedFlowRow> m_rows;
};

// The list of flows with a switch each, drawn by one delegate rather than a
// widget per row, so a library of a thousand flows shows at once. It is as
// tall as its rows (the settings page scrolls, not the list). A click on a
// row's switch, or Space on the keyboard's row, asks for the other value
// through `toggled`.
class ExposedFlowsView : public QListView {
    Q_OBJECT
public:
    static constexpr int plainRowHeight = 32;
    static constexpr int warnedRowHeight = 46;
    static inline const QString warning
        = QStringLiteral("Can delete files, run scripts, or call external services — expose with care.");

    explicit ExposedFlowsView(ExposedFlowsModel* model, QWidget* parent = nullptr);

    // Where a row's switch is drawn (viewport coordinates).
    QRect switchRect(int row) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void toggled(const QUuid& id, bool exposed);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void fitHeight();
    ExposedFlowsModel* m_model;
};
