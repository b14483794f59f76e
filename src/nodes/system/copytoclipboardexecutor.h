#pragma once

#include "engine/nodeexecutor.h"
#include "nodes/system/clipboardwriting.h"

#include <memory>

// "action.copy_to_clipboard": puts text, an image or a file reference on the
// clipboard. Mode "text" copies the filled "text" template, "file" the file
// at the filled "filePath" template (an image file as its image), and any
// other mode picks from the payload: an existing "filePath", else a
// non-empty "text", else the payload's entries as text. Never fails: what
// could not be copied reads "copied" false.
class CopyToClipboardExecutor final : public NodeExecutor {
public:
    explicit CopyToClipboardExecutor(std::shared_ptr<ClipboardWriting> clipboard) : m_clipboard(std::move(clipboard)) { }
    NodeOutput execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context) override;

    static bool isImageExtension(const QString& lowerCaseExtension);

private:
    struct Result {
        bool copied;
        QString contentType;
    };
    Result copyText(const QString& text);
    Result copyFile(const QString& path);

    std::shared_ptr<ClipboardWriting> m_clipboard;
};
