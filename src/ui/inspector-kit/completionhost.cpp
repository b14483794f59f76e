#include "ui/inspector-kit/completionhost.h"

#include "ui/inspector-kit/variablepickerview.h"

#include <QKeyEvent>

CompletionHost::CompletionHost(Editor editor, QObject* parent) : QObject(parent), m_editor(std::move(editor)) { }

CompletionHost::~CompletionHost()
{
    delete m_picker.data();
}

VariablePickerView* CompletionHost::picker() const
{
    return m_picker.data();
}

void CompletionHost::setVariables(const QList<PayloadVariable>& variables)
{
    if (variables == m_controller.variables())
        return;
    m_controller.setVariables(variables);
    sync();
}

void CompletionHost::refresh()
{
    m_controller.refresh(m_editor.text(), m_editor.caret());
    sync();
}

bool CompletionHost::handleKey(CompletionController::Key key)
{
    const CompletionController::KeyResult result = m_controller.handleKey(key);
    if (!result.consumed)
        return false;
    if (result.chosenKey)
        choose(result.chosenKey);
    else
        sync();
    return true;
}

bool CompletionHost::handleKeyEvent(QKeyEvent* event)
{
    if (!m_controller.isShown())
        return false;
    using Key = CompletionController::Key;
    switch (event->key()) {
    case Qt::Key_Up: return handleKey(Key::Up);
    case Qt::Key_Down: return handleKey(Key::Down);
    case Qt::Key_Escape: return handleKey(Key::Escape);
    case Qt::Key_Return:
        if (event->modifiers() & Qt::KeypadModifier)
            return false;
        return handleKey(Key::Return);
    default: return false;
    }
}

void CompletionHost::dismiss()
{
    if (!m_controller.isShown())
        return;
    m_controller.dismiss();
    sync();
}

void CompletionHost::choose(const std::optional<QString>& key)
{
    // The choice closed the picker; the insertion then refreshes it again
    // through the editor's change report, which leaves it closed.
    sync();
    if (key)
        m_editor.insert(*key);
}

void CompletionHost::sync()
{
    const bool shown = m_controller.isShown();
    if (shown) {
        if (!m_picker) {
            m_picker = new VariablePickerView(m_editor.widget);
            connect(m_picker, &VariablePickerView::variableClicked, this, [this](const PayloadVariable& variable) {
                const QList<PayloadVariable> rows = m_controller.filteredVariables();
                const qsizetype row = rows.indexOf(variable);
                choose(m_controller.choose(int(row)));
            });
        }
        m_picker->setContent(m_controller.variables(), m_controller.filter(), m_controller.index());
        if (m_editor.widget->isVisible())
            m_picker->showBelow(m_editor.widget);
    } else if (m_picker && m_picker->isVisible()) {
        m_picker->hide();
    }
    if (shown != m_wasShown) {
        m_wasShown = shown;
        emit pickerVisibilityChanged(shown);
    }
}
