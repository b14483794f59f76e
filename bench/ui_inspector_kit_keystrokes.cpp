// One keystroke in the inspector's text editors, drawn offscreen: a template
// field with 500 offered variables and the picker open (filter, list, the
// write, the model's echo back into the field), and a 100 KB JSON body (the
// write, the check and the colouring), beside Qt's own parse of that body.
#include "ui/inspector-kit/completionhost.h"
#include "ui/inspector-kit/jsonbodyeditorfield.h"
#include "ui/inspector-kit/jsoneditorview.h"
#include "ui/inspector-kit/templatetextfield.h"

#include <QApplication>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QTextCursor>

#include <benchmark/benchmark.h>

namespace {

QList<PayloadVariable> manyVariables(int count)
{
    QList<PayloadVariable> variables;
    for (int i = 0; i < count; ++i)
        variables.append({QStringLiteral("field_%1.value_%2").arg(i).arg(i % 7), QStringLiteral("Field %1").arg(i)});
    return variables;
}

void press(QWidget* target, int key, const QString& text)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &up);
}

// About 100 KB of pretty JSON: an array of objects with strings, numbers,
// literals and nested lists.
QString largeBody()
{
    QString text = QStringLiteral("[\n");
    int i = 0;
    while (text.size() < 100 * 1024) {
        text += QStringLiteral("  {\"id\": %1, \"name\": \"item %1 with \\\"quotes\\\"\", \"price\": %2.5, \"ok\": true, "
                               "\"tags\": [\"a\", \"b\", null], \"nested\": {\"depth\": -%1e2}},\n")
                    .arg(i)
                    .arg(i * 3);
        ++i;
    }
    text += QStringLiteral("  {}\n]\n");
    return text;
}

void BM_TemplateFieldKeystrokeWith500Variables(benchmark::State& state)
{
    TemplateTextField field;
    field.resize(300, 30);
    field.show();
    field.setVariables(manyVariables(500));
    QString stored;
    QObject::connect(&field, &TemplateTextField::valueEdited, [&](const QString& text) {
        stored = text;
        field.setValue(stored);  // the panel's refresh after the write: the same text, kept in place
    });
    field.setFocus();
    for (const QChar c : QStringLiteral("{{field_"))
        press(&field, 0, c);
    if (!field.completion().isPickerShown())
        state.SkipWithError("the picker is not open");
    bool add = true;
    for (auto _ : state) {
        // Alternately type a digit and delete it: the list shrinks and grows.
        if (add)
            press(&field, Qt::Key_1, QStringLiteral("1"));
        else
            press(&field, Qt::Key_Backspace, QString());
        add = !add;
        QCoreApplication::processEvents();
    }
    state.counters["listed"] = double(field.completion().controller().filteredVariables().size());
}
BENCHMARK(BM_TemplateFieldKeystrokeWith500Variables)->Unit(benchmark::kMicrosecond);

void BM_JSONBodyKeystroke100KB(benchmark::State& state)
{
    JSONBodyEditorField field;
    field.resize(320, 400);
    field.setValue(largeBody());
    field.show();
    QString stored;
    QObject::connect(&field, &JSONBodyEditorField::valueEdited, [&](const QString& text) { stored = text; });
    JSONEditorView& editor = field.editor();
    editor.setFocus();
    QTextCursor cursor = editor.textCursor();
    cursor.setPosition(20);
    editor.setTextCursor(cursor);
    bool add = true;
    for (auto _ : state) {
        if (add)
            press(&editor, Qt::Key_X, QStringLiteral("x"));
        else
            press(&editor, Qt::Key_Backspace, QString());
        add = !add;
    }
    state.counters["bytes"] = double(stored.toUtf8().size());
}
BENCHMARK(BM_JSONBodyKeystroke100KB)->Unit(benchmark::kMillisecond);

void BM_QJsonDocumentParse100KB(benchmark::State& state)
{
    const QByteArray bytes = largeBody().toUtf8();
    for (auto _ : state) {
        QJsonParseError error{};
        benchmark::DoNotOptimize(QJsonDocument::fromJson(bytes, &error));
    }
}
BENCHMARK(BM_QJsonDocumentParse100KB)->Unit(benchmark::kMillisecond);

}  // namespace
