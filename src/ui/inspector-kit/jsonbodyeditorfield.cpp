#include "ui/inspector-kit/jsonbodyeditorfield.h"

#include "ui/common/iconmap.h"
#include "ui/inspector-kit/completionhost.h"
#include "ui/inspector-kit/jsoneditorview.h"
#include "ui/inspector-kit/jsontext.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

const QColor kOrange(255, 149, 0);

}  // namespace

JSONBodyEditorField::JSONBodyEditorField(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    m_editor = new JSONEditorView(this);
    m_editor->setMinimumHeight(96);
    layout->addWidget(m_editor);

    m_errorRow = new QWidget(this);
    auto* row = new QHBoxLayout(m_errorRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* icon = new QLabel(m_errorRow);
    icon->setPixmap(symbolPixmap(QStringLiteral("exclamationmark.triangle.fill"), kOrange, 10, devicePixelRatioF()));
    m_errorText = new QLabel(m_errorRow);
    m_errorText->setTextFormat(Qt::PlainText);
    QFont small = m_errorText->font();
    small.setPixelSize(11);
    m_errorText->setFont(small);
    QPalette orange = m_errorText->palette();
    orange.setColor(QPalette::WindowText, kOrange);
    m_errorText->setPalette(orange);
    m_errorText->setWordWrap(true);
    row->addWidget(icon, 0, Qt::AlignTop);
    row->addWidget(m_errorText, 1);
    layout->addWidget(m_errorRow);
    m_errorRow->hide();

    m_completion = new CompletionHost(
        CompletionHost::Editor{m_editor, [this] { return m_editor->text(); },
                               [this] { return qsizetype(m_editor->textCursor().position()); },
                               [this](const QString& key) {
                                   // The editor inserts it after this update, at its caret.
                                   m_pendingInsertion = key;
                                   m_editor->requestInsertion(key);
                               }},
        this);
    m_editor->setKeyHook([this](quint16 code) { return handleKeyCode(code); });
    connect(m_editor, &JSONEditorView::insertionFinished, this, [this] { m_pendingInsertion.reset(); });
    connect(m_editor, &JSONEditorView::textEdited, this, [this](const QString& text) {
        emit valueEdited(text);
        check();
        m_completion->refresh();
    });
    connect(m_editor, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (m_completion->isPickerShown())
            m_completion->refresh();
    });
}

JSONBodyEditorField::~JSONBodyEditorField()
{
    // Gone before the widgets' own teardown, whose focus and hide events it watches.
    delete m_completion;
}

void JSONBodyEditorField::setVariables(const QList<PayloadVariable>& variables)
{
    m_completion->setVariables(variables);
}

void JSONBodyEditorField::setValue(const QString& value)
{
    m_editor->setText(value);
}

QString JSONBodyEditorField::value() const
{
    return m_editor->text();
}

bool JSONBodyEditorField::handleKeyCode(quint16 keyCode)
{
    using Key = CompletionController::Key;
    switch (keyCode) {
    case JSONEditorView::kReturn: return m_completion->handleKey(Key::Return);
    case JSONEditorView::kEscape: return m_completion->handleKey(Key::Escape);
    case JSONEditorView::kDown: return m_completion->handleKey(Key::Down);
    case JSONEditorView::kUp: return m_completion->handleKey(Key::Up);
    default: return false;
    }
}

void JSONBodyEditorField::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    check();
}

void JSONBodyEditorField::check()
{
    m_jsonError = validateJSON(m_editor->text());
    m_errorText->setText(m_jsonError.value_or(QString()));
    m_errorRow->setVisible(m_jsonError.has_value());
}
