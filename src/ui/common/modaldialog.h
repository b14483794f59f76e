#pragma once

#include <QPointer>

#include <optional>

// A modal dialog made with new for one question, and deleted when the
// question is over. A dialog on the stack whose parent goes while it is open
// (the screen it was asked for, replaced by a notification's click or an
// agent meanwhile) is deleted twice: by its parent, which deletes its
// children, and by the frame that made it. Made with new, it goes with its
// parent alone, and exec() says so.
template <typename Dialog>
class ModalDialog {
public:
    explicit ModalDialog(Dialog* dialog) : m_dialog(dialog) {}
    ~ModalDialog() { delete m_dialog.data(); }
    ModalDialog(const ModalDialog&) = delete;
    ModalDialog& operator=(const ModalDialog&) = delete;

    Dialog* operator->() const { return m_dialog.data(); }

    // The dialog's result, or none when it went with its parent while it
    // was open: the caller's own widgets (the parent and its children) may
    // then be gone too, and nothing of the dialog may be read.
    std::optional<int> exec()
    {
        const int result = m_dialog->exec();
        if (!m_dialog)
            return std::nullopt;
        return result;
    }

private:
    QPointer<Dialog> m_dialog;
};
