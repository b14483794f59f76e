#include "ui/inspector/noteinspectorview.h"

#include "ui/editor/workflowviewmodel.h"
#include "ui/inspector-kit/fieldframe.h"
#include "ui/inspector-kit/inspectorstyle.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QVBoxLayout>

using InspectorStyle::Tone;

namespace {

const QString textKey = QStringLiteral("text");

}  // namespace

NoteInspectorView::NoteInspectorView(InspectorContext& context, WorkflowNodePtr node, QWidget* parent)
    : QWidget(parent), m_context(context), m_node(std::move(node))
{
    setObjectName(QStringLiteral("noteInspector"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    header->setSpacing(10);
    header->addWidget(new SymbolView(QStringLiteral("note.text"), 16, Tone::Secondary));
    header->addWidget(new ToneLabel(tr("Note"), Tone::Primary, InspectorStyle::font(15, QFont::DemiBold)));
    header->addStretch(1);
    column->addLayout(header);
    column->addWidget(new SectionDivider);
    column->addWidget(makeSectionCaption(tr("Content")));

    auto* frame = new FieldFrame;
    frame->setPadding(6, 6);
    m_editor = new QPlainTextEdit;
    m_editor->setObjectName(QStringLiteral("noteText"));
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setFont(InspectorStyle::font(13));
    m_editor->setMinimumHeight(120);
    m_editor->viewport()->setAutoFillBackground(false);
    applyEditorColors();
    m_editor->setAccessibleName(tr("Note text"));
    frame->setContent(m_editor);
    auto* inset = new QVBoxLayout;
    inset->setContentsMargins(16, 0, 16, 16);
    inset->addWidget(frame);
    column->addLayout(inset);
    column->addStretch(1);

    // Every keystroke writes the whole text; refresh() changes the editor
    // only under a signal blocker, so it never writes back.
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        m_context.model->updateNodeConfig(m_node->id(), textKey, AnyCodable(m_editor->toPlainText()));
    });
    connect(m_node.get(), &WorkflowNode::configChanged, this, &NoteInspectorView::refresh);
    refresh();
}

void NoteInspectorView::applyEditorColors()
{
    // The editor's own background is hidden: the field colour shows through.
    QPalette colors = m_editor->palette();
    colors.setColor(QPalette::Base, Qt::transparent);
    colors.setColor(QPalette::Text, InspectorStyle::tone(Tone::Primary, palette()));
    m_editor->setPalette(colors);
}

void NoteInspectorView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyEditorColors();
}

void NoteInspectorView::refresh()
{
    const QString stored = m_node->config().value(textKey).stringValue().value_or(QString());
    if (m_editor->toPlainText() == stored)
        return;
    const QSignalBlocker blocker(m_editor);
    const int caret = m_editor->textCursor().position();
    m_editor->setPlainText(stored);
    QTextCursor cursor = m_editor->textCursor();
    cursor.setPosition(std::min(caret, int(stored.size())));
    m_editor->setTextCursor(cursor);
}
