#include "ui/library/flowdragdata.h"

#include "model/uuidtext.h"
#include "store/workflowsharer.h"
#include "ui/library/flowtypes.h"
#include "ui/library/homeviewmodel.h"

#include <QDrag>
#include <QLoggingCategory>
#include <QPixmap>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <cmath>

Q_DECLARE_LOGGING_CATEGORY(lcHomeViewModel)

FlowDragData::FlowDragData(WorkflowSnapshot flow) : m_flow(std::move(flow)) { }

QStringList FlowDragData::formats() const
{
    return {FlowTypes::flowDragMimeType, QStringLiteral("text/uri-list")};
}

bool FlowDragData::hasFormat(const QString& mimeType) const
{
    return formats().contains(mimeType);
}

QVariant FlowDragData::retrieveData(const QString& mimeType, QMetaType type) const
{
    if (mimeType == FlowTypes::flowDragMimeType)
        return uuidText(m_flow.id).toUtf8();
    if (mimeType != QStringLiteral("text/uri-list"))
        return {};
    if (m_filePath.isEmpty()) {
        auto written = WorkflowSharer::writeTemporaryFile(m_flow);
        ++m_fileWrites;
        if (!written) {
            qCWarning(lcHomeViewModel).noquote() << "The dragged flow's file could not be written:"
                                                 << written.error().message;
            return {};
        }
        m_filePath = *written;
    }
    const QList<QUrl> urls{QUrl::fromLocalFile(m_filePath)};
    if (type.id() == QMetaType::QVariantList || type.id() == QMetaType::QUrl)
        return QVariant::fromValue(urls.first());
    return QUrl::fromLocalFile(m_filePath).toString().toUtf8() + "\r\n";
}

namespace FlowDrag {

QPixmap picture(QWidget& source, const QRect& area)
{
    constexpr int widest = 240;
    const QRect shown = area.isEmpty() ? source.rect() : area.intersected(source.rect());
    QPixmap pixmap = source.grab(shown);
    if (shown.width() <= widest)
        return pixmap;
    // Scaled in device pixels, the ratio kept: scaled to 240 pixels, a
    // picture of ratio 2 would be half as wide and blurred.
    const double ratio = pixmap.devicePixelRatio();
    QPixmap smaller = pixmap.scaledToWidth(int(std::lround(widest * ratio)), Qt::SmoothTransformation);
    smaller.setDevicePixelRatio(ratio);
    return smaller;
}

void start(HomeViewModel& model, const WorkflowSnapshot& flow, QWidget* source, const QRect& area)
{
    model.setDraggingWorkflowID(flow.id);
    QPointer<HomeViewModel> guard(&model);
    // The drag belongs to the window: the card or row that starts it may be
    // replaced by a relayout while the drag runs, and a drag owned by it
    // would go with it in the middle of its own loop.
    auto* drag = new QDrag(source ? source->window() : nullptr);
    drag->setMimeData(new FlowDragData(flow));
    if (source)
        drag->setPixmap(picture(*source, area));
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    // Taken or not, the drag is over: no later drop may move this flow.
    if (guard && guard->draggingWorkflowID() == flow.id)
        guard->setDraggingWorkflowID(std::nullopt);
}

std::optional<QUuid> acceptedFlow(const HomeViewModel& model, const QMimeData* data, const QObject* source)
{
    if (!source || !data || !data->hasFormat(FlowTypes::flowDragMimeType))
        return std::nullopt;
    const std::optional<QUuid> dragging = model.draggingWorkflowID();
    if (!dragging)
        return std::nullopt;
    const QUuid marked(QString::fromUtf8(data->data(FlowTypes::flowDragMimeType)));
    if (marked != *dragging)
        return std::nullopt;
    return dragging;
}

}  // namespace FlowDrag
