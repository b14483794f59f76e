#pragma once

#include "model/workflowsnapshot.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <optional>

class QWidget;
class WorkflowExporter;

// The one way in for flow files opened from outside the library: a file
// dropped on the library page, a file the desktop hands the application and
// the editor's Import. Each reads the file through the exporter (any thread),
// asks the same questions in the same order on the main thread and hands the
// flows on as values to the library, which stores them in one transaction.
namespace FlowFileImport {

// A file of more flows than this is taken in only once the user agrees.
inline constexpr qsizetype kFlowsWithoutAsking = 5;

struct Questions {
    // Asked first, for a file of more than kFlowsWithoutAsking flows.
    std::function<bool(const QString& fileName, qsizetype flowCount)> many;
    // Asked next, for a file holding nodes that can change files or run
    // commands. Linux marks no downloaded file, so every such file is asked
    // about.
    std::function<bool(const QString& fileName, const QStringList& riskyNodeLines)> risky;
};

struct Read {
    QString fileName;
    QList<WorkflowSnapshot> flows;  // new flows, stored nowhere yet
    std::optional<QStringList> riskyNodeLines;
};

// The flows of the file at `path`, or why it could not be read or decoded.
[[nodiscard]] std::expected<Read, QString> read(const QString& path, const WorkflowExporter& exporter);

// Asks what `read` calls for; true when the flows may be taken in. A question
// that is called for but missing refuses.
bool confirm(const Read& read, const Questions& questions);

// The questions as modal message boxes over `parent`'s window (none: over
// no window).
Questions messageBoxes(QWidget* parent);

}  // namespace FlowFileImport
