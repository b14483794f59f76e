#pragma once

#include "model/workflow.h"
#include "model/workflowsnapshot.h"
#include "platform/desktopopener.h"

#include <QString>

#include <expected>
#include <memory>

class QMimeData;

// Where a shared flow file goes next. There is no system share sheet here, so
// sharing shows the written file in the file manager, from where the user
// drags it into a mail, a chat or another folder.
class FlowFileHandoff {
public:
    virtual ~FlowFileHandoff() = default;
    // Shows the file to the user; false when nothing could show it.
    virtual bool reveal(const QString& filePath) = 0;
};

// The desktop's file manager, through the desktop opener: the file selected in
// its folder, or the folder opened where no file manager answers.
class SystemFlowFileHandoff final : public FlowFileHandoff {
public:
    bool reveal(const QString& filePath) override;

private:
    SystemDesktopOpener m_opener;
};

// Why a flow file for sharing or dragging could not be made. Errors of the
// sharer carry the domain "WorkflowSharer"; an export failure is code 1.
struct ShareError {
    enum class Code { ExportFailed = 1, WriteFailed = 2, FolderFailed = 3, NotShown = 4 };
    Code code;
    QString message;

    static inline const QString domain = QStringLiteral("WorkflowSharer");
    bool operator==(const ShareError&) const = default;
};

// Hands flows to other applications as flow files (the export document, named
// after the flow, extension "ferrowisp").
//
// The files are written to a folder only this user can enter (0700: in the
// user's runtime folder, or a uniquely named folder made by this process in
// the temporary folder), each file owner-only (0600) and written atomically,
// so no other local user can read a shared flow or plant a file under a name
// the application will hand on. Files stay there for the drop target or the
// user to pick up; the folder is cleared with the session (runtime folder) or
// by the system's temporary-file cleaning.
class WorkflowSharer {
public:
    WorkflowSharer() = delete;

    // The flow name with each of / : \ ? % * | " < > replaced by one hyphen;
    // everything else, blanks and line breaks included, passes unchanged.
    static QString safeName(const QString& flowName);
    // The safe name, or "Untitled Flow" for an empty one, plus ".ferrowisp".
    // A long name is cut at the end of a character (never inside one, nor
    // between a letter and its accents) so that the whole name, extension
    // kept, fits `maxBytes` bytes of UTF-8: the file system's name limit.
    // A name whose first character alone is too long takes `fallback` (the
    // flow's id where there is one), so the file is never the hidden name
    // ".ferrowisp".
    static QString fileName(const QString& flowName, qsizetype maxBytes = 255,
                            const QString& fallback = QStringLiteral("Untitled"));

    // This process's private folder for shared files, made on first use.
    [[nodiscard]] static std::expected<QString, ShareError> shareFolder();

    // Writes the flow's file into `folder` (replacing a file of the same name
    // whole) and gives its path.
    [[nodiscard]] static std::expected<QString, ShareError> writeFile(const WorkflowSnapshot& flow,
                                                                      const QString& folder);
    // The file provider of a dragged flow: writes into the share folder.
    [[nodiscard]] static std::expected<QString, ShareError> writeTemporaryFile(const WorkflowSnapshot& flow);

    // Writes the flow's file and shows it through `handoff`. When nothing
    // could show it the file is removed again and the error says so.
    [[nodiscard]] static std::expected<QString, ShareError> share(const Workflow& flow, FlowFileHandoff& handoff);

    // The drag payload of a flow: the written file's URL and the document
    // itself under the flow-file MIME type, for targets that take data.
    [[nodiscard]] static std::expected<std::unique_ptr<QMimeData>, ShareError> dragMimeData(
        const WorkflowSnapshot& flow);

    static inline const QString mimeType = QStringLiteral("application/x-ferrowisp");
};
