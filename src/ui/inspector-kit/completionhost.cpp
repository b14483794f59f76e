#include "ui/inspector-kit/completionhost.h"

#include "ui/inspector-kit/variablepickerview.h"

#include <QApplication>
#include <QKeyEvent>

CompletionHost::CompletionHost(Editor editor, QObject* parent) : QObject(parent), m_editor(std::move(editor))
{
    m_editor.widget->installEventFilter(this);
}

CompletionHost::~CompletionHost()
{
    if (m_wasShown)
        qApp->removeEventFilter(this);
    delete m_picker.data();
}

bool CompletionHost::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusOut:
    case QEvent::Hide:
        if (watched == m_editor.widget)
            dismiss();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // Watched application-wide only while the picker is shown.
        if (watched->isWidgetType() && !isInsideEditorOrPicker(watched))
            dismiss();
        break;
    default: break;
    }
    return false;
}

bool CompletionHost::isInsideEditorOrPicker(QObject* object) const
{
    const auto* widget = static_cast<QWidget*>(object);
    return widget == m_editor.widget || m_editor.widget->isAncestorOf(widget)
        || (m_picker && (widget == m_picker || m_picker->isAncestorOf(widget)));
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

void CompletionHost::setReferenceForm(const QString& prefix, const QString& suffix)
{
    m_prefix = prefix;
    m_suffix = suffix;
    if (m_picker)
        m_picker->setReferenceForm(prefix, suffix);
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
        m_picker->setReferenceForm(m_prefix, m_suffix);
        m_picker->setContent(m_controller.variables(), m_controller.filter(), m_controller.index());
        if (m_editor.widget->isVisible())
            m_picker->showBelow(m_editor.widget);
    } else if (m_picker && m_picker->isVisible()) {
        m_picker->hide();
    }
    if (shown != m_wasShown) {
        m_wasShown = shown;
        // A click outside is looked for only while there is a picker to close.
        if (shown)
            qApp->installEventFilter(this);
        else
            qApp->removeEventFilter(this);
    }
}
