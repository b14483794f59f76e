#include "ui/editorscreen/notecolorpicker.h"

#include "ui/common/canvaspalette.h"
#include "ui/editor/workflowviewmodel.h"

#include <QHBoxLayout>
#include <QPainter>

NoteColorSwatch::NoteColorSwatch(const NoteColor& color, QWidget* parent) : QAbstractButton(parent), m_color(color)
{
    setToolTip(color.name);
    setAccessibleName(color.name);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void NoteColorSwatch::setCurrent(bool current)
{
    if (current == m_current)
        return;
    m_current = current;
    update();
}

void NoteColorSwatch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    const QColor fill = sixDigitColorFromHex(m_color.hex).value_or(QColor(0xFF, 0xCC, 0x00));
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(centre, 7, 7);
    if (m_current) {
        painter.setBrush(Qt::NoBrush);
        // A faint dark edge keeps the white ring visible on light material.
        painter.setPen(QPen(QColor(0, 0, 0, 70), 1));
        painter.drawEllipse(centre, 8.5, 8.5);
        painter.setPen(QPen(Qt::white, 2));
        painter.drawEllipse(centre, 8, 8);
    }
}

const QList<NoteColor>& NoteColorPicker::noteColors()
{
    static const QList<NoteColor> colors = {
        {QStringLiteral("Yellow"), QStringLiteral("#F2D949")}, {QStringLiteral("Orange"), QStringLiteral("#F5A623")},
        {QStringLiteral("Pink"), QStringLiteral("#F06292")},   {QStringLiteral("Purple"), QStringLiteral("#BA68C8")},
        {QStringLiteral("Blue"), QStringLiteral("#64B5F6")},   {QStringLiteral("Green"), QStringLiteral("#81C784")},
        {QStringLiteral("Gray"), QStringLiteral("#B0BEC5")},
    };
    return colors;
}

QString NoteColorPicker::currentHex(const WorkflowNode& node)
{
    return node.config().value(QStringLiteral("color")).stringValue().value_or(defaultHex);
}

NoteColorPicker::NoteColorPicker(WorkflowNodePtr node, WorkflowViewModel& workflowVM, QWidget* parent)
    : QWidget(parent), m_node(std::move(node)), m_workflowVM(workflowVM)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    // 6 points between the 14-point swatches; each swatch's box is 18 wide
    // to hold its ring.
    row->setSpacing(2);
    for (const NoteColor& color : noteColors()) {
        auto* swatch = new NoteColorSwatch(color);
        connect(swatch, &QAbstractButton::clicked, this, [this, hex = color.hex] {
            m_workflowVM.updateNodeConfig(m_node->id(), QStringLiteral("color"), AnyCodable(hex));
        });
        row->addWidget(swatch);
        m_swatches << swatch;
    }
    connect(m_node.get(), &WorkflowNode::configChanged, this, &NoteColorPicker::refresh);
    refresh();
}

void NoteColorPicker::refresh()
{
    const QString current = currentHex(*m_node).toUpper();
    for (NoteColorSwatch* swatch : std::as_const(m_swatches))
        swatch->setCurrent(swatch->noteColor().hex.toUpper() == current);
}
