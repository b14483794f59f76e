#pragma once

#include "model/workflowsnapshot.h"

#include <QMimeData>
#include <QRect>
#include <QString>

class HomeViewModel;
class QPixmap;
class QWidget;

// What a dragged flow card or table row carries: the in-library marker with
// the flow's id, and a flow file for other applications. The file is written
// only when a receiver asks for it (a drop on the desktop), never for a move
// between library folders.
class FlowDragData final : public QMimeData {
    Q_OBJECT
public:
    explicit FlowDragData(WorkflowSnapshot flow);

    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;
    // How many times the file was written (at most once per drag).
    int fileWrites() const { return m_fileWrites; }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    WorkflowSnapshot m_flow;
    mutable QString m_filePath;
    mutable int m_fileWrites = 0;
};

namespace FlowDrag {
// Starts the drag of a flow from `source`: the model learns which flow moves,
// and forgets it again when the drag ends, taken or not. The picture under
// the pointer is `area` of the source (all of it where `area` is empty).
void start(HomeViewModel& model, const WorkflowSnapshot& flow, QWidget* source, const QRect& area = {});
// That picture: the area as the screen shows it, at the screen's pixel
// ratio, made smaller (at that ratio still) where it is wider than 240
// points.
QPixmap picture(QWidget& source, const QRect& area = {});
// The dragged flow a library target may take: only a drag of this process
// (its source set) that carries the marker of the flow the model knows.
std::optional<QUuid> acceptedFlow(const HomeViewModel& model, const QMimeData* data, const QObject* source);
}  // namespace FlowDrag
