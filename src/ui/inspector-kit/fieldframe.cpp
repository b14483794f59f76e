#include "ui/inspector-kit/fieldframe.h"

#include "ui/inspector-kit/inspectorstyle.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

FieldFrame::FieldFrame(QWidget* parent) : QFrame(parent), m_radius(InspectorStyle::fieldRadius)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 7, 10, 7);
    layout->setSpacing(0);
}

void FieldFrame::setContent(QWidget* content)
{
    if (m_content == content)
        return;
    delete m_content;
    m_content = content;
    if (content)
        layout()->addWidget(content);
}

void FieldFrame::setRadius(double radius)
{
    m_radius = radius;
    update();
}

void FieldFrame::setPadding(int horizontal, int vertical)
{
    layout()->setContentsMargins(horizontal, vertical, horizontal, vertical);
}

void FieldFrame::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, m_radius, m_radius);
    painter.fillPath(path, InspectorStyle::fieldBackground(palette()));
    painter.setPen(QPen(InspectorStyle::fieldBorder(palette()), 1));
    painter.drawPath(path);
}

ToneLabel* makeFieldLabel(const QString& label, QWidget* parent)
{
    auto* line = new ToneLabel(label, InspectorStyle::Tone::Secondary, InspectorStyle::font(11, QFont::Medium), parent);
    line->setObjectName(QStringLiteral("fieldLabel"));
    line->setWordWrap(true);
    return line;
}
