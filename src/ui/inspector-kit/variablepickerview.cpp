#include "ui/inspector-kit/variablepickerview.h"

#include "ui/common/iconmap.h"
#include "ui/common/themecolor.h"
#include "ui/inspector-kit/completioncontroller.h"

#include <QAbstractListModel>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

class VariablePickerModel final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    QString reference(const QString& key) const { return prefix + key + suffix; }

    void reset(QList<PayloadVariable> rows, QString filter)
    {
        beginResetModel();
        m_rows = std::move(rows);
        m_filter = std::move(filter);
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_rows.size())
            return {};
        const PayloadVariable& variable = m_rows.at(index.row());
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return reference(variable.key);
        if (role == Qt::ToolTipRole)
            return variable.description;
        return {};
    }
    const QList<PayloadVariable>& rows() const { return m_rows; }
    const QString& filter() const { return m_filter; }
    int selected = -1;
    // What a chosen row inserts around its key.
    QString prefix = QStringLiteral("{{");
    QString suffix = QStringLiteral("}}");

private:
    QList<PayloadVariable> m_rows;
    QString m_filter;
};

namespace {

constexpr int kRowPaddingX = 12;
constexpr int kRowPaddingY = 8;

QFont monoFont(int size)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(size);
    return font;
}

class RowDelegate final : public QStyledItemDelegate {
public:
    RowDelegate(const VariablePickerModel& model, QObject* parent) : QStyledItemDelegate(parent), m_model(model) { }

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        const int keyHeight = QFontMetrics(monoFont(12)).height();
        return {VariablePickerView::kWidth, keyHeight + 2 * kRowPaddingY};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const PayloadVariable& variable = m_model.rows().at(index.row());
        const QPalette& palette = option.palette;
        painter->save();
        const QRect rect = option.rect;
        if (index.row() == m_model.selected) {
            QColor accent = palette.color(QPalette::Highlight);
            accent.setAlphaF(0.2f);
            painter->fillRect(rect, accent);
        }
        const QRect content = rect.adjusted(kRowPaddingX, kRowPaddingY, -kRowPaddingX, -kRowPaddingY);
        // The key: the matched part in the accent colour and bold.
        const QFont mono = monoFont(12);
        QFont bold = mono;
        bold.setBold(true);
        int x = content.left();
        const auto drawPiece = [&](const QString& piece, const QFont& font, const QColor& colour) {
            if (piece.isEmpty())
                return;
            painter->setFont(font);
            painter->setPen(colour);
            const QFontMetrics metrics(font);
            painter->drawText(QRect(x, content.top(), content.right() - x, content.height()),
                              Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, piece);
            x += metrics.horizontalAdvance(piece);
        };
        const QColor text = palette.color(QPalette::Text);
        const auto highlighted = VariablePickerView::highlightedKey(variable.key, m_model.filter());
        if (highlighted) {
            drawPiece(m_model.prefix + highlighted->before, mono, text);
            drawPiece(highlighted->match, bold, palette.color(QPalette::Highlight));
            drawPiece(highlighted->after + m_model.suffix, mono, text);
        } else {
            drawPiece(m_model.reference(variable.key), mono, text);
        }
        // The description on the right, on one line, after a gap of 12.
        QFont small = option.font;
        small.setPixelSize(11);
        const int left = x + 12;
        if (left < content.right()) {
            painter->setFont(small);
            QColor secondary = text;
            secondary.setAlphaF(0.6f);
            painter->setPen(secondary);
            const QRect descriptionRect(left, content.top(), content.right() - left, content.height());
            const QString elided = QFontMetrics(small).elidedText(variable.description, Qt::ElideRight,
                                                                   descriptionRect.width());
            painter->drawText(descriptionRect, Qt::AlignVCenter | Qt::AlignRight | Qt::TextSingleLine, elided);
        }
        // A divider inset 12 on the leading side after every row but the last.
        if (index.row() < m_model.rowCount() - 1) {
            painter->setPen(ThemeColor::hairline(palette));
            painter->drawLine(rect.left() + kRowPaddingX, rect.bottom(), rect.right(), rect.bottom());
        }
        painter->restore();
    }

private:
    const VariablePickerModel& m_model;
};

}  // namespace

VariablePickerView::VariablePickerView(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint)
{
    // Never activated: the field the user types in keeps the keyboard.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setFixedWidth(kWidth);
    setObjectName(QStringLiteral("variablePicker"));
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);

    m_model = new VariablePickerModel(this);
    m_list = new QListView(this);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new RowDelegate(*m_model, m_list));
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setMouseTracking(true);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid() && index.row() < m_model->rows().size())
            emit variableClicked(m_model->rows().at(index.row()));
    });
    layout->addWidget(m_list);

    m_empty = new QWidget(this);
    auto* emptyRow = new QHBoxLayout(m_empty);
    emptyRow->setContentsMargins(12, 10, 12, 10);
    emptyRow->setSpacing(6);
    auto* glass = new QLabel(m_empty);
    QColor tertiary = palette().color(QPalette::WindowText);
    tertiary.setAlphaF(0.35f);
    glass->setPixmap(symbolPixmap(QStringLiteral("magnifyingglass"), tertiary, 11, devicePixelRatioF()));
    auto* message = new QLabel(tr("No matching variables"), m_empty);
    QFont messageFont = message->font();
    messageFont.setPixelSize(12);
    message->setFont(messageFont);
    message->setForegroundRole(QPalette::PlaceholderText);
    emptyRow->addWidget(glass);
    emptyRow->addWidget(message, 1);
    layout->addWidget(m_empty);
    m_empty->hide();
}

VariablePickerView::~VariablePickerView() = default;

QList<PayloadVariable> VariablePickerView::filteredVariables(const QList<PayloadVariable>& variables,
                                                             const QString& filter)
{
    return CompletionController::filtered(variables, filter);
}

std::optional<VariablePickerView::HighlightedKey> VariablePickerView::highlightedKey(const QString& key,
                                                                                     const QString& filter)
{
    if (filter.isEmpty())
        return std::nullopt;
    const QString lowerKey = key.toLower();
    if (lowerKey.size() != key.size())
        return std::nullopt;
    const qsizetype at = lowerKey.indexOf(filter.toLower());
    if (at < 0 || filter.toLower().size() != filter.size())
        return std::nullopt;
    return HighlightedKey{key.left(at), key.mid(at, filter.size()), key.mid(at + filter.size())};
}

void VariablePickerView::setContent(const QList<PayloadVariable>& variables, const QString& filter, int selectedIndex)
{
    if (variables != m_variables || filter != m_filter || m_model->rowCount() == 0) {
        m_variables = variables;
        m_filter = filter;
        m_model->reset(filteredVariables(variables, filter), filter);
        const bool empty = m_model->rowCount() == 0;
        m_list->setVisible(!empty);
        m_empty->setVisible(empty);
        updateHeight();
    }
    const bool moved = selectedIndex != m_selectedIndex;
    m_selectedIndex = selectedIndex;
    m_model->selected = selectedIndex;
    m_list->viewport()->update();
    if (moved && selectedIndex >= 0 && selectedIndex < m_model->rowCount())
        m_list->scrollTo(m_model->index(selectedIndex), QAbstractItemView::PositionAtCenter);
}

void VariablePickerView::setReferenceForm(const QString& prefix, const QString& suffix)
{
    if (prefix == m_model->prefix && suffix == m_model->suffix)
        return;
    m_model->prefix = prefix;
    m_model->suffix = suffix;
    m_list->viewport()->update();
}

QString VariablePickerView::rowText(int row) const
{
    return m_model->data(m_model->index(row), Qt::DisplayRole).toString();
}

int VariablePickerView::rowCount() const
{
    return m_model->rowCount();
}

QList<PayloadVariable> VariablePickerView::rows() const
{
    return m_model->rows();
}

bool VariablePickerView::showsEmptyMessage() const
{
    return m_model->rowCount() == 0;
}

QRect VariablePickerView::rowRect(int row) const
{
    const QRect visual = m_list->visualRect(m_model->index(row));
    return QRect(m_list->viewport()->mapTo(this, visual.topLeft()), visual.size());
}

void VariablePickerView::paintEvent(QPaintEvent*)
{
    // A popover's card: the list's base colour inside a hairline frame.
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    painter.setPen(ThemeColor::border(palette()));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void VariablePickerView::updateHeight()
{
    if (m_model->rowCount() == 0) {
        setFixedHeight(m_empty->sizeHint().height() + 2);
        return;
    }
    const int rowHeight = m_list->sizeHintForRow(0);
    const int wanted = std::min(kMaxListHeight, rowHeight * m_model->rowCount());
    m_list->setFixedHeight(wanted);
    setFixedHeight(wanted + 2);
}

void VariablePickerView::showBelow(QWidget* anchor)
{
    QPoint at = anchor->mapToGlobal(QPoint(0, anchor->height() + 2));
    if (const QScreen* screen = anchor->screen()) {
        const QRect area = screen->availableGeometry();
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width())));
    }
    move(at);
    if (!isVisible())
        show();
    raise();
}
