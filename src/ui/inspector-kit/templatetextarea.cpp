#include "ui/inspector-kit/templatetextarea.h"

#include "ui/inspector-kit/completionhost.h"
#include "ui/inspector-kit/fieldstyle.h"

#include <QKeyEvent>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>

TemplateTextArea::TemplateTextArea(bool monospaced, int minHeight, QWidget* parent)
    : QPlainTextEdit(parent), m_monospaced(monospaced), m_minHeight(minHeight)
{
    setFont(monospaced ? monospacedFont(12) : fieldFont(13));
    applyFieldLook(this, "QPlainTextEdit", FieldLook{6, 6, 6, {}});
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves on from prose (a message body); a script takes tabs, and says
    // how to leave it instead.
    setTabChangesFocus(!monospaced);
    if (monospaced)
        setToolTip(QStringLiteral("Tab inserts a tab. Ctrl+Tab moves to the next field, Ctrl+Shift+Tab to the one before."));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_completion = new CompletionHost(
        CompletionHost::Editor{this, [this] { return toPlainText(); }, [this] { return qsizetype(textCursor().position()); },
                               [this](const QString& key) { insertVariable(key); }},
        this);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        fitHeight();
        if (m_syncing)
            return;
        emit valueEdited(toPlainText());
        m_completion->refresh();
    });
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (m_completion->isPickerShown() && !m_syncing)
            m_completion->refresh();
    });
    fitHeight();
}

TemplateTextArea::~TemplateTextArea()
{
    // Gone before the widgets' own teardown, whose focus and hide events it watches.
    delete m_completion;
}

namespace {

// A top-level payload key the script can name as a shell variable: nested
// paths ("items.0.name") never reach its environment.
bool namesAnEnvironmentVariable(const QString& key)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return identifier.match(key).hasMatch();
}

}  // namespace

void TemplateTextArea::setVariables(const QList<PayloadVariable>& variables)
{
    m_variables = variables;
    if (!m_environmentReferences) {
        m_completion->setVariables(variables);
        return;
    }
    QList<PayloadVariable> received;
    for (const PayloadVariable& variable : variables) {
        if (namesAnEnvironmentVariable(variable.key))
            received.append(variable);
    }
    m_completion->setVariables(received);
}

void TemplateTextArea::setInsertsEnvironmentReferences(bool environment)
{
    if (m_environmentReferences == environment)
        return;
    m_environmentReferences = environment;
    if (environment)
        m_completion->setReferenceForm(QStringLiteral("$PAYLOAD_"), QString());
    else
        m_completion->setReferenceForm(QStringLiteral("{{"), QStringLiteral("}}"));
    setVariables(m_variables);
}

void TemplateTextArea::setValue(const QString& value)
{
    if (value == toPlainText())
        return;
    m_syncing = true;
    const int caret = textCursor().position();
    setPlainText(value);
    QTextCursor cursor = textCursor();
    cursor.setPosition(std::min(caret, int(value.size())));
    setTextCursor(cursor);
    m_syncing = false;
}

void TemplateTextArea::insertVariable(const QString& key)
{
    using Anchor = CompletionController::Anchor;
    auto edit = CompletionController::insertion(toPlainText(), textCursor().position(), key, Anchor::OpenTokenOrCaret);
    if (!edit)
        return;
    if (m_environmentReferences)
        edit->replacement = QStringLiteral("$PAYLOAD_") + key;
    QTextCursor cursor = textCursor();
    cursor.setPosition(int(edit->start));
    cursor.setPosition(int(edit->start + edit->length), QTextCursor::KeepAnchor);
    cursor.insertText(edit->replacement);  // one undo step; textChanged reports it
    setTextCursor(cursor);
}

QSize TemplateTextArea::sizeHint() const
{
    return {QPlainTextEdit::sizeHint().width(), height()};
}

bool TemplateTextArea::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride && m_completion->isPickerShown()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Escape || key == Qt::Key_Up || key == Qt::Key_Down) {
            event->accept();
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

void TemplateTextArea::keyPressEvent(QKeyEvent* event)
{
    if (m_completion->handleKeyEvent(event)) {
        event->accept();
        return;
    }
    // Where Tab is text, Ctrl+Tab is the way out (as in the desktop's own text views).
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (tab && (event->modifiers() & Qt::ControlModifier)) {
        const bool back = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
        // The text edit's own override keeps the focus while Tab is text.
        QWidget::focusNextPrevChild(!back);
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void TemplateTextArea::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    fitHeight();
}

void TemplateTextArea::fitHeight()
{
    // Visual lines of the wrapped text, with the frame's padding around them.
    int lines = 0;
    for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    const int textHeight = lines * fontMetrics().lineSpacing() + int(2 * document()->documentMargin()) + 2 * 6 + 2;
    const int wanted = std::max(m_minHeight, textHeight);
    if (height() != wanted)
        setFixedHeight(wanted);
}
