#include "ui/inspector-kit/completionhost.h"
#include "ui/inspector-kit/jsonbodyeditorfield.h"
#include "ui/inspector-kit/jsoneditorview.h"
#include "ui/inspector-kit/printers.h"
#include "ui/inspector-kit/templatetextarea.h"
#include "ui/inspector-kit/templatetextfield.h"
#include "ui/inspector-kit/variablepickerview.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

const QList<PayloadVariable> kTemplateVariables{{"file_path", "The file"}, {"file_name", "Its name"}, {"size", "Bytes"}};

// A shown, active window holding one editor with the keyboard focus.
template <typename Editor>
struct Window {
    template <typename... Args>
    explicit Window(Args&&... args)
    {
        auto* layout = new QVBoxLayout(&window);
        editor = new Editor(std::forward<Args>(args)...);
        layout->addWidget(editor);
        window.resize(320, 200);
        window.show();
        QApplication::setActiveWindow(&window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        editor->setFocus();
    }
    QWidget window;
    Editor* editor = nullptr;
};

// Opens the picker by typing "{{" into `typing`, then leaves the editor in
// each of the ways a person does; each closes the picker.
template <typename Editor>
void expectThePickerClosesWhenLeft(Window<Editor>& w, QWidget* typing, CompletionHost& completion)
{
    auto* elsewhere = new QLineEdit(&w.window);
    auto* plain = new QLabel(QStringLiteral("outside"), &w.window);
    w.window.layout()->addWidget(elsewhere);
    w.window.layout()->addWidget(plain);
    elsewhere->show();
    plain->show();
    completion.setVariables(kTemplateVariables);
    const auto open = [&] {
        typing->setFocus();
        QTest::keyClicks(typing, "{{");
        return completion.isPickerShown() && completion.picker() && completion.picker()->isVisible();
    };
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"focus moves to another field", [&] { elsewhere->setFocus(); }},
        {"a click on something that takes no focus", [&] { QTest::mouseClick(plain, Qt::LeftButton); }},
        {"the editor is hidden", [&] { w.editor->hide(); }},
    };
    for (const auto& [way, leave] : ways) {
        SCOPED_TRACE(way);
        w.editor->show();
        ASSERT_TRUE(open());
        leave();
        EXPECT_FALSE(completion.isPickerShown());
        EXPECT_FALSE(completion.picker()->isVisible());
    }
    // A click inside the picker is not a click outside it.
    w.editor->show();
    ASSERT_TRUE(open());
    QListView* list = completion.picker()->template findChild<QListView*>();
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, completion.picker()->rowRect(0).center() - QPoint(1, 1));
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, completion.picker()->rowRect(0).center() - QPoint(1, 1));
    EXPECT_FALSE(completion.isPickerShown());  // closed by the choice, not before it
}

}  // namespace

TEST(TemplateFields, ThePickerClosesWhenTheEditorIsLeft)
{
    {
        SCOPED_TRACE("JSON body field");
        Window<JSONBodyEditorField> w;
        QSignalSpy finished(&w.editor->editor(), &JSONEditorView::insertionFinished);
        expectThePickerClosesWhenLeft(w, &w.editor->editor(), w.editor->completion());
        ASSERT_TRUE(finished.wait(1000));
        EXPECT_TRUE(w.editor->value().endsWith("{{file_path}}"));
    }
    {
        SCOPED_TRACE("text field");
        Window<TemplateTextField> w;
        expectThePickerClosesWhenLeft(w, w.editor, w.editor->completion());
        EXPECT_TRUE(w.editor->text().endsWith("{{file_path}}"));
    }
    {
        SCOPED_TRACE("text area");
        Window<TemplateTextArea> w(false, 72);
        expectThePickerClosesWhenLeft(w, w.editor, w.editor->completion());
        EXPECT_TRUE(w.editor->value().endsWith("{{file_path}}"));
    }
}

TEST(TemplateTextField, CompletesWithTheKeyboardAndKeepsTheFocus)
{
    Window<TemplateTextField> w;
    w.editor->setVariables(kTemplateVariables);
    QSignalSpy edits(w.editor, &TemplateTextField::valueEdited);

    QTest::keyClicks(w.editor, "Hi {{");
    ASSERT_TRUE(w.editor->completion().isPickerShown());
    VariablePickerView* picker = w.editor->completion().picker();
    ASSERT_TRUE(picker);
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(picker->rowCount(), 3);
    EXPECT_EQ(QApplication::focusWidget(), w.editor);  // the picker never takes it

    QTest::keyClick(w.editor, Qt::Key_Down);
    EXPECT_EQ(picker->selectedIndex(), 1);
    QTest::keyClick(w.editor, Qt::Key_Return);
    EXPECT_EQ(w.editor->text(), "Hi {{file_name}}");
    EXPECT_EQ(edits.last().at(0).toString(), "Hi {{file_name}}");
    EXPECT_FALSE(w.editor->completion().isPickerShown());
    EXPECT_FALSE(picker->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), w.editor);

    // One undo takes the inserted reference away again.
    w.editor->undo();
    EXPECT_EQ(w.editor->text(), "Hi {{");
}

TEST(TemplateTextField, ClickingARowInsertsAtTheCaretAndKeepsWhatFollows)
{
    Window<TemplateTextField> w;
    w.editor->setVariables(kTemplateVariables);
    w.editor->setValue("a  b");
    w.editor->setCursorPosition(2);
    QTest::keyClicks(w.editor, "{{si");
    VariablePickerView* picker = w.editor->completion().picker();
    ASSERT_TRUE(picker && picker->isVisible());
    ASSERT_EQ(picker->rowCount(), 1);
    QTest::mouseClick(picker->findChild<QListView*>()->viewport(), Qt::LeftButton, {},
                      picker->rowRect(0).center() - QPoint(1, 1));
    EXPECT_EQ(w.editor->text(), "a {{size}} b");
    EXPECT_FALSE(picker->isVisible());
}

TEST(TemplateTextField, AModelRefreshWhileTypingKeepsTheCaretAndOpensNothing)
{
    Window<TemplateTextField> w;
    w.editor->setVariables(kTemplateVariables);
    QSignalSpy edits(w.editor, &TemplateTextField::valueEdited);
    QTest::keyClicks(w.editor, "abcd");
    w.editor->setCursorPosition(2);
    w.editor->setValue("abcd");  // the model's echo of the last write
    EXPECT_EQ(w.editor->cursorPosition(), 2);
    w.editor->setValue("abcd {{x");  // an outside change: shown, not reported
    EXPECT_EQ(w.editor->cursorPosition(), 2);
    EXPECT_FALSE(w.editor->completion().isPickerShown());
    EXPECT_EQ(edits.count(), 4);
    EXPECT_EQ(QApplication::focusWidget(), w.editor);
}

// The widths of the dark runs across the middle of a field's picture: its
// dots, as drawn.
QList<int> dotWidths(const QImage& picture)
{
    QList<int> widths;
    int run = 0;
    const int y = picture.height() / 2;
    for (int x = 0; x < picture.width(); ++x) {
        if (picture.pixelColor(x, y).lightness() < 128) {
            ++run;
        } else if (run > 0) {
            widths << run;
            run = 0;
        }
    }
    if (run > 0)
        widths << run;
    return widths;
}

// A masked secret longer than its field ends on the last whole dot, at
// whatever width and scale (the tests run at 1, 1.5 and 2): no dot is cut
// at the field's edge. One that fits shows a dot for each character, and
// the text is the secret either way.
TEST(TemplateTextField, AMaskedSecretShowsWholeDotsOnly)
{
    QWidget window;
    auto* elsewhere = new QLineEdit(&window);
    auto* field = new TemplateTextField(&window);
    field->setEchoMode(QLineEdit::Password);
    window.resize(500, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    elsewhere->setFocus();
    const QString secret = QStringLiteral("s3cr3t-0123456789-abcdefghij-klmnop");
    field->setValue(secret);
    // A dot's width in steps of a fraction of it, so the field's edge falls
    // at every place across a dot.
    for (int width = 120; width < 180; width += 3) {
        SCOPED_TRACE(width);
        field->resize(width, 34);
        const QList<int> dots = dotWidths(field->grab().toImage());
        ASSERT_GE(dots.size(), 3);
        const int widest = *std::max_element(dots.begin(), dots.end());
        EXPECT_GE(dots.last(), widest - 1) << "the last dot is whole";
        EXPECT_GE(dots.first(), widest - 1);
    }
    EXPECT_EQ(field->text(), secret);
    field->setValue(QStringLiteral("short"));
    field->resize(300, 34);
    EXPECT_EQ(dotWidths(field->grab().toImage()).size(), 5);
}

TEST(TemplateTextArea, ReturnMakesALineWhileThePickerIsHidden)
{
    Window<TemplateTextArea> w(true, 96);
    EXPECT_TRUE(w.editor->isMonospaced());
    EXPECT_GE(w.editor->height(), 96);
    w.editor->setVariables(kTemplateVariables);
    QTest::keyClicks(w.editor, "echo");
    QTest::keyClick(w.editor, Qt::Key_Return);
    EXPECT_EQ(w.editor->value(), "echo\n");

    // Open on a filter nothing matches: Return is consumed and adds nothing.
    QTest::keyClicks(w.editor, "{{zz");
    ASSERT_TRUE(w.editor->completion().isPickerShown());
    QTest::keyClick(w.editor, Qt::Key_Return);
    EXPECT_EQ(w.editor->value(), "echo\n{{zz");
    QTest::keyClick(w.editor, Qt::Key_Escape);
    QTest::keyClick(w.editor, Qt::Key_Return);
    EXPECT_EQ(w.editor->value(), "echo\n{{zz\n");

    // Completion at the caret: a later line is kept.
    w.editor->setValue("echo {{\necho done");
    QTextCursor cursor = w.editor->textCursor();
    cursor.setPosition(7);
    w.editor->setTextCursor(cursor);
    QTest::keyClicks(w.editor, "fi");
    ASSERT_TRUE(w.editor->completion().isPickerShown());
    QTest::keyClick(w.editor, Qt::Key_Return);
    EXPECT_EQ(w.editor->value(), "echo {{file_path}}\necho done");
    // With the picker hidden Up and Down move the caret.
    const int before = w.editor->textCursor().blockNumber();
    QTest::keyClick(w.editor, Qt::Key_Down);
    EXPECT_EQ(w.editor->textCursor().blockNumber(), before + 1);
}

// Tab moves on from a message body and a JSON body; a script takes the tab
// and is left with Ctrl+Tab. Nothing the key does lands in the stored text.
TEST(TemplateTextArea, TabMovesOnUnlessTheTextTakesTabs)
{
    const auto withNext = [](auto& w) {
        auto* next = new QLineEdit(&w.window);
        w.window.layout()->addWidget(next);
        next->show();
        w.editor->setFocus();
        return next;
    };
    {
        Window<TemplateTextArea> body(false, 72);
        QLineEdit* next = withNext(body);
        QTest::keyClicks(body.editor, "Hi");
        QTest::keyClick(body.editor, Qt::Key_Tab);
        EXPECT_EQ(body.editor->value(), "Hi");
        EXPECT_TRUE(next->hasFocus());
    }
    {
        Window<TemplateTextArea> script(true, 96);
        QLineEdit* next = withNext(script);
        QTest::keyClick(script.editor, Qt::Key_Tab);
        EXPECT_EQ(script.editor->value(), "\t");
        EXPECT_FALSE(script.editor->toolTip().isEmpty()) << "the field says how to leave it";
        QTest::keyClick(script.editor, Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(script.editor->value(), "\t");
        EXPECT_TRUE(next->hasFocus());
    }
    {
        Window<JSONEditorView> json;
        QLineEdit* next = withNext(json);
        QTest::keyClicks(json.editor, "{}");
        QTest::keyClick(json.editor, Qt::Key_Tab);
        EXPECT_EQ(json.editor->toPlainText(), "{}");
        EXPECT_TRUE(next->hasFocus());
    }
}

// A script's body is never filled in: the completion names the environment
// variable the script receives, and offers only keys that reach it.
TEST(TemplateTextArea, AScriptBodyCompletesToTheEnvironmentVariable)
{
    Window<TemplateTextArea> w(true, 96);
    w.editor->setInsertsEnvironmentReferences(true);
    w.editor->setVariables({{"file_path", "The file"}, {"items.0.name", "Nested"}, {"size", "Bytes"}});
    QTest::keyClicks(w.editor, "echo {{");
    ASSERT_TRUE(w.editor->completion().isPickerShown());
    ASSERT_EQ(w.editor->completion().picker()->rowCount(), 2) << "a nested path never reaches the environment";
    EXPECT_EQ(w.editor->completion().picker()->rowText(1), "$PAYLOAD_size") << "the list shows what a row inserts";
    QTest::keyClick(w.editor, Qt::Key_Down);
    QTest::keyClick(w.editor, Qt::Key_Return);
    EXPECT_EQ(w.editor->value(), "echo $PAYLOAD_size");

    // The same area for a template text inserts a reference.
    w.editor->setInsertsEnvironmentReferences(false);
    w.editor->setValue(QString());
    QTest::keyClicks(w.editor, "{{items");
    EXPECT_EQ(w.editor->completion().picker()->rowText(0), "{{items.0.name}}");
    QTest::keyClick(w.editor, Qt::Key_Return);
    EXPECT_EQ(w.editor->value(), "{{items.0.name}}");
}

TEST(JSONEditorView, InsertionIsOneQueuedUndoableEdit)
{
    Window<JSONEditorView> w;
    QSignalSpy edits(w.editor, &JSONEditorView::textEdited);
    QTest::keyClicks(w.editor, "{\"a\": \"{{na");
    const int typed = edits.count();
    w.editor->requestInsertion("name");
    EXPECT_EQ(w.editor->text(), "{\"a\": \"{{na");  // not before the current update is over
    QSignalSpy finished(w.editor, &JSONEditorView::insertionFinished);
    ASSERT_TRUE(finished.wait(1000));
    EXPECT_EQ(w.editor->text(), "{\"a\": \"{{name}}");
    EXPECT_EQ(edits.count(), typed + 1);
    w.editor->undo();
    EXPECT_EQ(w.editor->text(), "{\"a\": \"{{na");

    // No "{{" before the caret: nothing is inserted, the request is still spent.
    w.editor->moveCursor(QTextCursor::Start);
    w.editor->requestInsertion("name");
    ASSERT_TRUE(finished.wait(1000));
    EXPECT_EQ(w.editor->text(), "{\"a\": \"{{na");

    // The last "{{" before the caret is replaced up to the caret, closed or not.
    w.editor->setText("{{a}} x");
    w.editor->moveCursor(QTextCursor::End);
    w.editor->requestInsertion("b");
    ASSERT_TRUE(finished.wait(1000));
    EXPECT_EQ(w.editor->text(), "{{b}}");
}

TEST(JSONEditorView, TakesPlainTextOnlyAndAsksTheHostFirst)
{
    Window<JSONEditorView> w;
    QMimeData uris;
    uris.setUrls({QUrl::fromLocalFile("/tmp/a.json")});
    QMimeData rich;
    rich.setHtml("<b>{}</b>");
    QMimeData plain;
    plain.setText("[1]");
    JSONEditorView* editor = w.editor;
    EXPECT_FALSE(editor->canInsertFromMimeData(&uris));
    EXPECT_FALSE(editor->canInsertFromMimeData(&rich));
    EXPECT_TRUE(editor->canInsertFromMimeData(&plain));
    editor->insertFromMimeData(&uris);
    EXPECT_EQ(w.editor->text(), "");
    editor->insertFromMimeData(&plain);
    EXPECT_EQ(w.editor->text(), "[1]");

    QList<quint16> asked;
    w.editor->setKeyHook([&](quint16 code) {
        asked << code;
        return code == JSONEditorView::kReturn;
    });
    QTest::keyClick(w.editor, Qt::Key_Return);
    QTest::keyClick(w.editor, Qt::Key_Up);
    QTest::keyClick(w.editor, Qt::Key_Escape);
    QTest::keyClick(w.editor, Qt::Key_Down);
    EXPECT_EQ(asked, (QList<quint16>{36, 126, 53, 125}));
    EXPECT_EQ(w.editor->text(), "[1]");  // the consumed Return made no line

    // An outside change keeps the selection, clamped to the shorter text.
    w.editor->selectAll();
    w.editor->setText("{}");
    EXPECT_EQ(w.editor->textCursor().selectionEnd(), 2);
    // Colours follow the whole text, painted without an undo step.
    w.editor->setText("{\"a\":\n1}");
    EXPECT_EQ(w.editor->roleAt(1), JSONColourRole::Key);
    EXPECT_EQ(w.editor->roleAt(6), JSONColourRole::Number);
    EXPECT_FALSE(w.editor->document()->isUndoAvailable());
}

TEST(JSONBodyEditorField, ChecksEveryEditAndHandsTheChoiceToTheEditor)
{
    Window<JSONBodyEditorField> w;
    w.editor->setVariables(kTemplateVariables);
    JSONEditorView& editor = w.editor->editor();
    editor.setFocus();
    QSignalSpy edits(w.editor, &JSONBodyEditorField::valueEdited);
    QTest::keyClicks(&editor, "{\"path\": \"{{");
    EXPECT_TRUE(w.editor->jsonError().has_value());
    ASSERT_TRUE(w.editor->completion().isPickerShown());
    // Other keys reach the editor; the four picker keys do not.
    QTest::keyClick(&editor, Qt::Key_Up);
    QTest::keyClick(&editor, Qt::Key_Return);
    EXPECT_EQ(w.editor->pendingInsertion(), QString("file_path"));
    EXPECT_FALSE(w.editor->completion().isPickerShown());
    QSignalSpy finished(&editor, &JSONEditorView::insertionFinished);
    ASSERT_TRUE(finished.wait(1000));
    EXPECT_FALSE(w.editor->pendingInsertion());
    EXPECT_EQ(w.editor->value(), "{\"path\": \"{{file_path}}");
    EXPECT_EQ(edits.last().at(0).toString(), w.editor->value());
    QTest::keyClicks(&editor, "\"}");
    EXPECT_FALSE(w.editor->jsonError());
    QTest::keyClicks(&editor, ",");
    ASSERT_TRUE(w.editor->jsonError());
    EXPECT_TRUE(w.editor->jsonError()->startsWith("Invalid JSON around line 1, column "));
}
