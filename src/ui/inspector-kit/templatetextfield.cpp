#include "ui/inspector-kit/templatetextfield.h"

#include "ui/inspector-kit/completionhost.h"

#include <QKeyEvent>
#include <QSignalBlocker>

TemplateTextField::TemplateTextField(QWidget* parent) : QLineEdit(parent)
{
    setFont(fieldFont());
    applyFieldLook(this, "QLineEdit");
    m_completion = new CompletionHost(
        CompletionHost::Editor{this, [this] { return text(); }, [this] { return qsizetype(cursorPosition()); },
                               [this](const QString& key) { insertVariable(key); }},
        this);
    connect(this, &QLineEdit::textEdited, this, [this](const QString& value) {
        if (m_inserting)
            return;
        emit valueEdited(value);
        m_completion->refresh();
    });
    // A caret move never opens the picker; it only follows or closes it.
    connect(this, &QLineEdit::cursorPositionChanged, this, [this] {
        if (m_completion->isPickerShown() && !m_inserting)
            m_completion->refresh();
    });
}

TemplateTextField::~TemplateTextField()
{
    // Gone before the widgets' own teardown, whose focus and hide events it watches.
    delete m_completion;
}

void TemplateTextField::setLook(const FieldLook& look, const QFont& font)
{
    setFont(font);
    applyFieldLook(this, "QLineEdit", look);
}

void TemplateTextField::setVariables(const QList<PayloadVariable>& variables)
{
    m_completion->setVariables(variables);
}

void TemplateTextField::setValue(const QString& value)
{
    if (value == text())
        return;
    const QSignalBlocker blocker(this);
    // Someone typing keeps the caret where it was.
    const bool typing = hasFocus();
    const int caret = cursorPosition();
    setText(value);
    // A field nobody types in shows the start of its text.
    setCursorPosition(typing ? std::min(caret, int(value.size())) : 0);
}

void TemplateTextField::insertVariable(const QString& key)
{
    using Anchor = CompletionController::Anchor;
    const auto edit = CompletionController::insertion(text(), cursorPosition(), key, Anchor::OpenTokenOrCaret);
    if (!edit)
        return;
    m_inserting = true;
    setSelection(int(edit->start), int(edit->length));
    insert(edit->replacement);  // replaces the selection: one undo step
    m_inserting = false;
    emit valueEdited(text());
    m_completion->refresh();
}

bool TemplateTextField::event(QEvent* event)
{
    // While the picker is shown its four keys belong to it, not to a
    // window shortcut or a dialog's default button.
    if (event->type() == QEvent::ShortcutOverride && m_completion->isPickerShown()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Escape || key == Qt::Key_Up || key == Qt::Key_Down) {
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void TemplateTextField::keyPressEvent(QKeyEvent* event)
{
    if (m_completion->handleKeyEvent(event)) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}
