#include "ui/settings/exposedflowsview.h"

#include "ui/common/toggleswitch.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QStyledItemDelegate>

namespace {

constexpr QSize switchSize(28, 16);

QRect switchIn(const QRect& row)
{
    return QRect(row.right() - switchSize.width() - 2, row.center().y() - switchSize.height() / 2, switchSize.width(),
                 switchSize.height());
}

class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        return QSize(0, index.data(ExposedFlowsModel::DestructiveRole).toBool() ? ExposedFlowsView::warnedRowHeight
                                                                              : ExposedFlowsView::plainRowHeight);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool enabled = option.state & QStyle::State_Enabled;
        const QPalette& palette = option.palette;
        QColor ink = palette.color(QPalette::WindowText);
        if (!enabled)
            ink.setAlphaF(0.4f);
        QColor secondary = palette.color(QPalette::WindowText);
        secondary.setAlphaF(enabled ? 0.6f : 0.3f);

        const QRect row = option.rect;
        const QRect toggle = switchIn(row);
        const int textWidth = qMax(0, toggle.left() - row.left() - 12);
        painter->save();
        QFont name = option.font;
        const QFontMetrics nameMetrics(name);
        QFont caption = option.font;
        caption.setPixelSize(11);
        const QFontMetrics captionMetrics(caption);
        const bool warned = index.data(ExposedFlowsModel::DestructiveRole).toBool();
        const int block = nameMetrics.height() + (warned ? 2 + captionMetrics.height() : 0);
        int y = row.top() + (row.height() - block) / 2;
        painter->setPen(ink);
        painter->setFont(name);
        // The flow's name is the user's text: drawn as it is, never as markup.
        painter->drawText(QRect(row.left(), y, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textWidth));
        if (warned) {
            y += nameMetrics.height() + 2;
            painter->setPen(secondary);
            painter->setFont(caption);
            painter->drawText(QRect(row.left(), y, textWidth, captionMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                              captionMetrics.elidedText(ExposedFlowsView::warning, Qt::ElideRight, textWidth));
        }
        ToggleSwitch::paint(*painter, QRectF(toggle).adjusted(0.5, 0.5, -0.5, -0.5),
                            index.data(ExposedFlowsModel::ExposedRole).toBool(), enabled, palette);
        if (option.state & QStyle::State_HasFocus) {
            // The keyboard's row: a ring around its switch, as a focused
            // switch widget shows.
            QColor ring = palette.color(QPalette::Highlight);
            ring.setAlphaF(0.8f);
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(QPen(ring, 2));
            painter->setBrush(Qt::NoBrush);
            const QRectF around = QRectF(toggle).adjusted(-2, -2, 2, 2);
            painter->drawRoundedRect(around, around.height() / 2, around.height() / 2);
        }
        painter->restore();
    }
};

}  // namespace

int ExposedFlowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ExposedFlowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const ExposedFlowRow& row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return row.name;
    case IDRole: return row.id;
    case ExposedRole: return row.exposed;
    case DestructiveRole: return row.destructive;
    case Qt::ToolTipRole: return row.destructive ? ExposedFlowsView::warning : QVariant();
    default: return {};
    }
}

void ExposedFlowsModel::setRows(QList<ExposedFlowRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

int ExposedFlowsModel::rowOf(const QUuid& id) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].id == id)
            return int(i);
    return -1;
}

bool ExposedFlowsModel::setExposed(const QUuid& id, bool exposed)
{
    const int row = rowOf(id);
    if (row < 0)
        return false;
    if (m_rows[row].exposed != exposed) {
        m_rows[row].exposed = exposed;
        emit dataChanged(index(row), index(row), {ExposedRole});
    }
    return true;
}

ExposedFlowsView::ExposedFlowsView(ExposedFlowsModel* model, QWidget* parent) : QListView(parent), m_model(model)
{
    setModel(model);
    setItemDelegate(new RowDelegate(this));
    setSelectionMode(QAbstractItemView::NoSelection);
    // Tab reaches the list, the arrows move between rows and Space flips the
    // row's switch.
    setFocusPolicy(Qt::StrongFocus);
    setTabKeyNavigation(false);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setMouseTracking(false);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    connect(model, &QAbstractItemModel::modelReset, this, &ExposedFlowsView::fitHeight);
    fitHeight();
}

void ExposedFlowsView::fitHeight()
{
    int height = 0;
    for (const ExposedFlowRow& row : m_model->rows())
        height += row.destructive ? warnedRowHeight : plainRowHeight;
    setFixedHeight(height);
    updateGeometry();
}

QSize ExposedFlowsView::sizeHint() const
{
    return QSize(QListView::sizeHint().width(), height());
}

QSize ExposedFlowsView::minimumSizeHint() const
{
    return QSize(0, height());
}

QRect ExposedFlowsView::switchRect(int row) const
{
    return switchIn(visualRect(m_model->index(row)));
}

void ExposedFlowsView::mouseReleaseEvent(QMouseEvent* event)
{
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !isEnabled())
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid() || !switchIn(visualRect(index)).adjusted(-4, -4, 4, 4).contains(event->position().toPoint()))
        return;
    emit toggled(index.data(ExposedFlowsModel::IDRole).toUuid(), !index.data(ExposedFlowsModel::ExposedRole).toBool());
}

void ExposedFlowsView::focusInEvent(QFocusEvent* event)
{
    QListView::focusInEvent(event);
    if (!currentIndex().isValid() && m_model->rowCount() > 0)
        setCurrentIndex(m_model->index(0));
}

void ExposedFlowsView::keyPressEvent(QKeyEvent* event)
{
    const bool flips = event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    const QModelIndex current = currentIndex();
    if (flips && event->modifiers() == Qt::NoModifier && current.isValid() && isEnabled()) {
        emit toggled(current.data(ExposedFlowsModel::IDRole).toUuid(),
                     !current.data(ExposedFlowsModel::ExposedRole).toBool());
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void ExposedFlowsView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QListView::currentChanged(current, previous);
    if (!current.isValid() || !hasFocus())
        return;
    // The list is as tall as its rows; the page around it scrolls, so the
    // keyboard's row is brought into the page's view.
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(ancestor)) {
            const QRect row = visualRect(current);
            const QPoint centre = viewport()->mapTo(area->widget(), row.center());
            area->ensureVisible(centre.x(), centre.y(), 0, row.height());
            return;
        }
    }
}
