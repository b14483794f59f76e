#pragma once

#include <QString>

// What the library's drags and drops carry. A flow file is a
// "*.ferrowisp" document of the application's flow-file type; a flow dragged
// inside the library carries the marker type, whose data is the flow's id as
// upper-case text. Targets take the id from the model's dragged flow, never
// from the data, and only from a drag of this process.
namespace FlowTypes {
inline const QString flowFileMimeType = QStringLiteral("application/x-ferrowisp");
inline const QString flowDragMimeType = QStringLiteral("application/x-ferrowisps-flow-drag");
inline const QString flowFileSuffix = QStringLiteral("ferrowisp");
}  // namespace FlowTypes
