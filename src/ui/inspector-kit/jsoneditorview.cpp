#include "ui/inspector-kit/jsoneditorview.h"

#include "ui/common/themecolor.h"
#include "ui/inspector-kit/completioncontroller.h"
#include "ui/inspector-kit/fieldstyle.h"
#include "ui/common/coloralpha.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QSyntaxHighlighter>
#include <QTextBlock>

namespace {

QColor grey(double level)
{
    return QColor::fromRgbF(float(level), float(level), float(level));
}

}  // namespace

// Paints the whole-text ranges of the five rules block by block. The ranges
// are worked out once per change of the document over the whole text (a
// string opened on one line recolours every line after it, and a number at
// a line's start needs the line break before it), flattened into one role
// per position; formats set here touch neither the undo stack nor the
// modified flag.
class JSONHighlighter final : public QSyntaxHighlighter {
public:
    explicit JSONHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) { }

    void setDark(bool dark)
    {
        m_colours = JSONEditorView::colours(dark);
    }

    // Recomputes the roles of the whole text and repaints the blocks whose
    // roles changed (every block after a change of colours).
    void refresh(bool everyBlock = false)
    {
        // Repainting reports a change of the document's contents again.
        if (m_refreshing)
            return;
        m_refreshing = true;
        const QString text = document()->toPlainText();
        m_roles = QByteArray(text.size(), char(kNone));
        for (const JSONColourRange& range : jsonColourRanges(text))
            std::fill_n(m_roles.begin() + range.start, range.length, char(range.role));
        if (everyBlock) {
            rehighlight();
        } else {
            for (QTextBlock block = document()->firstBlock(); block.isValid(); block = block.next()) {
                const auto* painted = static_cast<const PaintedRoles*>(block.userData());
                if (!painted || painted->hash != rolesHash(block))
                    rehighlightBlock(block);
            }
        }
        m_refreshing = false;
    }
    bool isRefreshing() const { return m_refreshing; }

    std::optional<JSONColourRole> roleAt(qsizetype position) const
    {
        if (position < 0 || position >= m_roles.size() || m_roles.at(position) == char(kNone))
            return std::nullopt;
        return JSONColourRole(m_roles.at(position));
    }

protected:
    void highlightBlock(const QString& text) override
    {
        // What the block was painted with, so a later refresh can skip it
        // while its roles stay the same.
        auto* painted = static_cast<PaintedRoles*>(currentBlockUserData());
        if (!painted) {
            painted = new PaintedRoles;
            setCurrentBlockUserData(painted);
        }
        painted->hash = rolesHash(currentBlock());
        const qsizetype base = currentBlock().position();
        qsizetype i = 0;
        while (i < text.size()) {
            const qsizetype at = base + i;
            const char role = at < m_roles.size() ? m_roles.at(at) : char(kNone);
            qsizetype end = i + 1;
            while (end < text.size() && base + end < m_roles.size() && m_roles.at(base + end) == role)
                ++end;
            if (role != char(kNone))
                setFormat(int(i), int(end - i), colourOf(JSONColourRole(role)));
            i = end;
        }
    }

private:
    static constexpr int kNone = 0x7f;

    struct PaintedRoles final : QTextBlockUserData {
        size_t hash = 0;
    };
    size_t rolesHash(const QTextBlock& block) const
    {
        const qsizetype start = std::min<qsizetype>(block.position(), m_roles.size());
        const qsizetype length = std::min<qsizetype>(block.length() - 1, m_roles.size() - start);
        return qHash(QByteArrayView(m_roles.constData() + start, std::max<qsizetype>(0, length)), size_t(length));
    }

    QColor colourOf(JSONColourRole role) const
    {
        switch (role) {
        case JSONColourRole::String: return m_colours.string;
        case JSONColourRole::Key: return m_colours.key;
        case JSONColourRole::Number: return m_colours.number;
        case JSONColourRole::Literal: return m_colours.literal;
        case JSONColourRole::Bracket: return m_colours.bracket;
        }
        return m_colours.text;
    }

    QByteArray m_roles;
    bool m_refreshing = false;
    JSONEditorView::Colours m_colours = JSONEditorView::colours(false);
};

JSONEditorView::Colours JSONEditorView::colours(bool dark)
{
    if (dark)
        return {Qt::white, rgbUnit(0.08, 0.08, 0.09), rgbUnit(1, 1, 1, 0.08), rgbUnit(0.55, 0.83, 0.4), rgbUnit(0.45, 0.75, 0.85),
                rgbUnit(0.4, 0.6, 0.95), rgbUnit(0.7, 0.5, 0.9), grey(0.6)};
    return {grey(0.15), rgbUnit(0.96, 0.96, 0.96), rgbUnit(0, 0, 0, 0.1), rgbUnit(0.13, 0.5, 0.16), rgbUnit(0.1, 0.42, 0.58),
            rgbUnit(0.13, 0.32, 0.8), rgbUnit(0.5, 0.22, 0.72), grey(0.45)};
}

quint16 JSONEditorView::virtualKeyCode(const QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return: return (event->modifiers() & Qt::KeypadModifier) ? kOther : kReturn;
    case Qt::Key_Escape: return kEscape;
    case Qt::Key_Down: return kDown;
    case Qt::Key_Up: return kUp;
    default: return kOther;
    }
}

JSONEditorView::JSONEditorView(QWidget* parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("jsonEditor"));
    setFont(monospacedFont(12));
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A JSON body needs no tab characters: Tab moves on, as in every other field.
    setTabChangesFocus(true);
    document()->setDocumentMargin(8);
    m_highlighter = new JSONHighlighter(document());
    applyLook();
    followAppearance(this, [this] { applyLook(); });
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (m_highlighter->isRefreshing())
            return;
        m_highlighter->refresh();
        if (!m_syncing)
            emit textEdited(toPlainText());
    });
}

JSONEditorView::~JSONEditorView() = default;

void JSONEditorView::applyLook()
{
    // Its own style sheet takes the area's palette over, so a live switch of
    // appearance reaches it only through followAppearance.
    const bool dark = paletteIsDark(surroundingPalette(this));
    if (m_lookDark == dark)
        return;
    m_lookDark = dark;
    const Colours c = colours(dark);
    setStyleSheet(QStringLiteral("QPlainTextEdit#jsonEditor { background-color: %1; border: 1px solid %2;"
                                 " border-radius: 6px; color: %3; }")
                      .arg(cssColour(c.background), cssColour(c.border), cssColour(c.text)));
    m_highlighter->setDark(dark);
    m_highlighter->refresh(true);
}

void JSONEditorView::setText(const QString& text)
{
    if (text == toPlainText())
        return;
    QTextCursor cursor = textCursor();
    const int anchor = cursor.anchor();
    const int position = cursor.position();
    m_syncing = true;
    setPlainText(text);
    const int length = int(text.size());
    cursor = textCursor();
    cursor.setPosition(std::min(anchor, length));
    cursor.setPosition(std::min(position, length), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    m_syncing = false;
}

void JSONEditorView::requestInsertion(const QString& key)
{
    QMetaObject::invokeMethod(
        this,
        [this, key] {
            insertPlaceholder(key);
            emit insertionFinished();
        },
        Qt::QueuedConnection);
}

void JSONEditorView::insertPlaceholder(const QString& key)
{
    const QString text = toPlainText();
    const qsizetype caret = std::min<qsizetype>(textCursor().selectionStart(), text.size());
    using Anchor = CompletionController::Anchor;
    const auto edit = CompletionController::insertion(text, caret, key, Anchor::LastOpeningBeforeCaret);
    if (!edit)
        return;
    QTextCursor cursor(document());
    cursor.setPosition(int(edit->start));
    cursor.setPosition(int(edit->start + edit->length), QTextCursor::KeepAnchor);
    cursor.insertText(edit->replacement);  // one step on the undo stack; textChanged reports it
}

std::optional<JSONColourRole> JSONEditorView::roleAt(qsizetype position) const
{
    return m_highlighter->roleAt(position);
}

void JSONEditorView::keyPressEvent(QKeyEvent* event)
{
    if (m_keyHook && m_keyHook(virtualKeyCode(event))) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

namespace {

// hasText() also answers true for a bare list of URLs; only a real plain
// text form counts here.
bool offersPlainText(const QMimeData* source)
{
    if (!source)
        return false;
    const QStringList formats = source->formats();
    return std::any_of(formats.begin(), formats.end(),
                       [](const QString& format) { return format.startsWith(QLatin1String("text/plain")); });
}

}  // namespace

bool JSONEditorView::canInsertFromMimeData(const QMimeData* source) const
{
    return offersPlainText(source);
}

void JSONEditorView::insertFromMimeData(const QMimeData* source)
{
    // Plain text only: a file reference, an image or rich text without a
    // plain form never becomes part of the body.
    if (offersPlainText(source))
        insertPlainText(source->text());
}
