#include "ui/inspector-kit/templatetextfield.h"

#include "ui/inspector-kit/completionhost.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextLayout>

#include <algorithm>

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

void TemplateTextField::paintEvent(QPaintEvent* event)
{
    const Qt::Alignment aligned = QStyle::visualAlignment(layoutDirection(), alignment());
    if (echoMode() != QLineEdit::Password || hasFocus() || text().isEmpty()
        || layoutDirection() != Qt::LeftToRight || !(aligned & Qt::AlignLeft) || !(aligned & Qt::AlignVCenter)) {
        QLineEdit::paintEvent(event);
        return;
    }
    paintWholeDots();
}

void TemplateTextField::paintWholeDots()
{
    // QLineEdit's frame, and its dots where it would put them (2 points in
    // from the left of the text area, centred as it centres the line), but
    // only as many as end inside the text area: QLineEdit clips at the text
    // area's edge, through the middle of a dot. The dots' places come from
    // the same text layout as they are drawn with, so what is measured is
    // what is drawn at every scale.
    QPainter painter(this);
    QStyleOptionFrame panel;
    initStyleOption(&panel);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &panel, &painter, this);
    const QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &panel, this).marginsRemoved(textMargins());
    painter.setClipRect(area);
    constexpr int kBeside = 2;  // QLineEdit's room beside its text
    const QChar dot(style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &panel, this));
    const auto laidOut = [this, dot](QTextLayout& layout, qsizetype count) {
        layout.setText(QString(count, dot));
        layout.setFont(font());
        layout.beginLayout();
        QTextLine line = layout.createLine();
        layout.endLayout();
        return line;
    };
    QTextLayout all;
    const QTextLine whole = laidOut(all, text().size());
    // A dot's ink ends before its advance does; a device pixel is kept
    // free for its smoothed edge and for glyphs snapped to device pixels.
    const qreal inkRight = QFontMetricsF(font(), this).boundingRect(dot).right();
    const qreal room = area.width() - kBeside - 1.0 / devicePixelRatioF();
    qsizetype shown = text().size();
    while (shown > 0 && whole.cursorToX(int(shown - 1)) + inkRight > room)
        --shown;
    QTextLayout fitting;
    laidOut(fitting, shown);
    const QFontMetrics metrics = fontMetrics();
    const int lineHeight = std::max(metrics.boundingRect(text()).height(), metrics.height());
    const int top = area.y() + (area.height() - lineHeight + 1) / 2;
    painter.setPen(palette().color(QPalette::Text));
    // The layout draws its line's top at the point given; QLineEdit puts
    // the font's baseline `ascent` below the centred line's top.
    const QTextLine line = fitting.lineAt(0);
    fitting.draw(&painter, QPointF(area.x() + kBeside, top + metrics.ascent() - line.ascent()));
}
