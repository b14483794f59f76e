#include "ui/library/legendview.h"

#include "catalog/nodecategorytitle.h"
#include "ui/common/devicepixels.h"
#include "ui/common/focusring.h"
#include "ui/library/homeviewmodel.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QResizeEvent>

#include <cmath>

namespace {

class LegendChip final : public QAbstractButton {
public:
    LegendChip(NodeCategory category, const QString& title, QWidget* parent)
        : QAbstractButton(parent), m_category(category)
    {
        setText(title);
        setAccessibleName(title);
        QFont f = font();
        f.setPixelSize(11);
        f.setWeight(QFont::Medium);
        setFont(f);
        // The chips sit edge to edge with the row they are in: a ring
        // outside one would be cut to its ends, so it is drawn inside.
        markOwnFocusRing(*this);
    }
    NodeCategory category() const { return m_category; }
    QSize sizeHint() const override
    {
        return QSize(kTextLeft + textWidth(text()) + kTextRight, 20);
    }
    // Narrower than its title, a chip ends it in "…" and says it whole in
    // its tooltip and to the screen reader.
    QSize minimumSizeHint() const override
    {
        return QSize(kTextLeft + textWidth(text().left(3) + QStringLiteral("…")) + kTextRight, 20);
    }
    void setAction(const QString& action)
    {
        m_action = action;
        followWidth();
    }
    bool cut() const { return width() < sizeHint().width(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor color = nodeCategoryColor(m_category);
        // The hairline on whole device pixels at every screen scale.
        const double line = DevicePixels::penWidth(painter, 1);
        const QRectF box = DevicePixels::strokeInside(painter, QRectF(rect()), line);
        if (isChecked()) {
            QColor fill = color;
            fill.setAlphaF(0.22f);
            painter.setBrush(fill);
            painter.setPen(QPen(color, line));
        } else {
            painter.setBrush(Qt::NoBrush);
            QColor edge = palette().color(QPalette::WindowText);
            edge.setAlphaF(0.12f);
            painter.setPen(QPen(edge, line));
        }
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QRectF(8, height() / 2.0 - 3.5, 7, 7));
        QColor textColor = palette().color(QPalette::WindowText);
        if (!isChecked())
            textColor.setAlphaF(0.7f);
        painter.setPen(textColor);
        const int room = width() - kTextLeft - kTextRight;
        const QString shown = textWidth(text()) <= room ? text() : fontMetrics().elidedText(text(), Qt::ElideRight, room);
        painter.drawText(QRect(kTextLeft, 0, room + kTextRight, height()), Qt::AlignVCenter, shown);
        if (m_keyboardFocus && hasFocus())
            paintFocusRing(painter, QRectF(rect()), height() / 2.0, palette());
    }
    void focusInEvent(QFocusEvent* event) override
    {
        // Where the keys go shows when the keyboard moved them, not on a
        // click.
        const Qt::FocusReason reason = event->reason();
        m_keyboardFocus = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason
                          || reason == Qt::ShortcutFocusReason;
        QAbstractButton::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        const Qt::FocusReason reason = event->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            m_keyboardFocus = false;
        QAbstractButton::focusOutEvent(event);
        update();
    }

    void resizeEvent(QResizeEvent* event) override
    {
        QAbstractButton::resizeEvent(event);
        followWidth();
    }

private:
    static constexpr int kTextLeft = 8 + 7 + 5;
    static constexpr int kTextRight = 9;

    // Whole points up from the text's own width: at a fractional scale the
    // rounded advance could be a fraction short of the text, which then
    // ended in "…" in a chip sized for it.
    int textWidth(const QString& value) const
    {
        return int(std::ceil(QFontMetricsF(font()).horizontalAdvance(value)));
    }

    void followWidth()
    {
        const QString tip = cut() ? (m_action.isEmpty() ? text() : text() + QStringLiteral(": ") + m_action) : m_action;
        if (toolTip() != tip)
            setToolTip(tip);
    }

    NodeCategory m_category;
    QString m_action;
    bool m_keyboardFocus = false;
};

}  // namespace

const QList<std::pair<NodeCategory, QString>>& LegendView::chips()
{
    static const QList<std::pair<NodeCategory, QString>> list{
        {NodeCategory::Trigger, nodeCategoryTitle(NodeCategory::Trigger)},
        {NodeCategory::Action, nodeCategoryTitle(NodeCategory::Action)},
        {NodeCategory::Condition, nodeCategoryTitle(NodeCategory::Condition)},
        {NodeCategory::Transformer, nodeCategoryTitle(NodeCategory::Transformer)},
        {NodeCategory::Emitter, nodeCategoryTitle(NodeCategory::Emitter)},
        {NodeCategory::Utility, nodeCategoryTitle(NodeCategory::Utility)},
    };
    return list;
}

LegendView::LegendView(std::function<void(NodeCategory)> onSelect, QWidget* parent)
    : QWidget(parent), m_onSelect(std::move(onSelect))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    for (const auto& [category, title] : chips()) {
        auto* chip = new LegendChip(category, title, this);
        chip->setCheckable(true);
        chip->setEnabled(bool(m_onSelect));
        if (m_onSelect) {
            chip->setCursor(Qt::PointingHandCursor);
            chip->setAction(QStringLiteral("Show flows containing a %1 node").arg(nodeCategoryRawValue(category)));
            connect(chip, &QAbstractButton::clicked, this, [this, category = category] {
                // The chip shows the model's choice, not its own toggle.
                setSelected(m_selected);
                m_onSelect(category);
            });
        }
        layout->addWidget(chip);
        m_chips.append(chip);
    }
}

void LegendView::setSelected(const QSet<NodeCategory>& selected)
{
    m_selected = selected;
    for (QAbstractButton* chip : std::as_const(m_chips))
        chip->setChecked(selected.contains(static_cast<LegendChip*>(chip)->category()));
}

QAbstractButton* LegendView::chip(NodeCategory category) const
{
    for (QAbstractButton* chip : m_chips)
        if (static_cast<LegendChip*>(chip)->category() == category)
            return chip;
    return nullptr;
}
