#include "ui/runs/runsparklineview.h"

#include "catalog/nodetypedefinition.h"
#include "ui/runs-model/runstatus.h"

#include <QPainter>

RunSparklineView::RunSparklineView(RunSparkline sparkline, QWidget* parent)
    : QWidget(parent), m_sparkline(std::move(sparkline))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void RunSparklineView::setSparkline(const RunSparkline& sparkline)
{
    if (sparkline == m_sparkline)
        return;
    m_sparkline = sparkline;
    updateGeometry();
    update();
}

QSize RunSparklineView::sizeHint() const
{
    const qsizetype n = m_sparkline.bars.size();
    return QSize(n == 0 ? 0 : int(n * 3 + (n - 1) * 2), 12);
}

void RunSparklineView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double top = (height() - 12) / 2.0;
    for (qsizetype i = 0; i < m_sparkline.bars.size(); ++i) {
        QColor fill;
        switch (m_sparkline.bars[i]) {
        case RunSparkline::Bar::Success: fill = nodeCategoryColor(NodeCategory::Trigger); break;
        case RunSparkline::Bar::Failure:
            fill = standardColor(QStringLiteral("red"));
            fill.setAlphaF(0.85f);
            break;
        case RunSparkline::Bar::Neutral:
            fill = standardColor(QStringLiteral("gray"));
            fill.setAlphaF(0.35f);
            break;
        }
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(i * 5.0, top, 3, 12), 1.5, 1.5);
    }
}
