// The controls of an open rename step, one layout per kind. Each control
// shows the step's parameter (its default while absent, never written by
// itself) and writes through setParam() at once: a keystroke writes the whole
// list once. Rows that depend on a value appear and disappear as it changes;
// the hidden parameter keeps its text.

#include "ui/inspector-kit/fieldstyle.h"
#include "ui/inspector-kit/inspectorstyle.h"
#include "ui/inspector-kit/templatetextfield.h"
#include "ui/special-editors/renameoperationseditor.h"
#include "ui/special-editors/specialwidgets.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

using InspectorStyle::Tone;

namespace {

using Items = QList<std::pair<QString, QString>>;

const Items kStartEnd{{QStringLiteral("Start"), QStringLiteral("start")}, {QStringLiteral("End"), QStringLiteral("end")}};

QWidget* rowOf(QList<QWidget*> items, int spacing = 6, QList<int> stretch = {})
{
    // Items after a flexible space sit at the row's right end; where the
    // inspector is too narrow for the whole row they go under the rest.
    const qsizetype space = items.indexOf(nullptr);
    if (space >= 0 && space + 1 < items.size() && !items.mid(space + 1).contains(nullptr))
        return new WrapRow(items.mid(0, space), items.mid(space + 1), spacing);
    auto* widget = new QWidget;
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (int i = 0; i < items.size(); ++i) {
        if (items.at(i))
            layout->addWidget(items.at(i), stretch.value(i, 0));
        else
            layout->addStretch(1);
    }
    return widget;
}

ToneLabel* caption(const QString& text)
{
    return new ToneLabel(text, Tone::Secondary, InspectorStyle::font(11));
}

SymbolView* arrow()
{
    return new SymbolView(QStringLiteral("arrow.right"), 9, Tone::Tertiary);
}

}  // namespace

QWidget* RenameOperationsEditor::stepEditor(int index, RenameOperationKind kind, std::function<void()>& sync)
{
    auto* editor = new QWidget;
    editor->setObjectName(QStringLiteral("stepEditor"));
    auto* column = new QVBoxLayout(editor);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    QList<std::function<void()>> syncs;

    const auto value = [this, index](const QString& key, const QString& fallback) {
        return m_model.paramValue(index, key, fallback);
    };
    const auto templateField = [&, index](const QString& key, const QString& placeholder) {
        auto* field = new TemplateTextField;
        field->setObjectName(key);
        field->setLook(FieldLook{6, 8, 5, {}}, InspectorStyle::font(12));
        field->setPlaceholderText(placeholder);
        field->setVariables(m_in.variables);
        field->setValue(value(key, QString()));
        connect(field, &TemplateTextField::valueEdited, this,
                [this, index, key](const QString& text) { setParam(index, key, text); });
        syncs.append([field, value, key] { field->setValue(value(key, QString())); });
        return field;
    };
    const auto plainField = [&, index](const QString& key, const QString& placeholder, bool monospaced,
                                       const QString& fallback) {
        auto* field = new QLineEdit;
        field->setObjectName(key);
        field->setFont(InspectorStyle::font(12, QFont::Normal, monospaced));
        applyFieldLook(field, "QLineEdit", FieldLook{6, 8, 5, {}});
        field->setPlaceholderText(placeholder);
        field->setText(value(key, fallback));
        connect(field, &QLineEdit::textEdited, this, [this, index, key](const QString& text) { setParam(index, key, text); });
        syncs.append([field, value, key, fallback] {
            const QString shown = value(key, fallback);
            if (field->text() != shown)
                field->setText(shown);
        });
        return field;
    };
    const auto popup = [&, index](const QString& key, const Items& items, const QString& fallback) {
        auto* picker = new PopupPicker(items);
        picker->setObjectName(key);
        picker->setValue(value(key, fallback));
        connect(picker, &PopupPicker::chosen, this, [this, index, key](const QString& v) { setParam(index, key, v); });
        syncs.append([picker, value, key, fallback] { picker->setValue(value(key, fallback)); });
        return picker;
    };
    const auto segmented = [&, index](const QString& key, const Items& items, const QString& fallback, bool fill) {
        auto* picker = new SegmentedPicker(items);
        picker->setObjectName(key);
        picker->setSizePolicy(fill ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
        picker->setValue(value(key, fallback));
        connect(picker, &SegmentedPicker::chosen, this, [this, index, key](const QString& v) { setParam(index, key, v); });
        syncs.append([picker, value, key, fallback] { picker->setValue(value(key, fallback)); });
        return picker;
    };
    const auto joinRow = [&] {
        QLineEdit* separator = plainField(QStringLiteral("separator"), QStringLiteral("-"), false, QStringLiteral("-"));
        separator->setFixedWidth(50);
        return rowOf({caption(tr("Join with")), separator, nullptr});
    };
    // A row shown only while `shown` says so.
    const auto conditional = [&](QWidget* row, std::function<bool()> shown) {
        row->setVisible(shown());
        syncs.append([row, shown] { row->setVisible(shown()); });
        return row;
    };

    using K = RenameOperationKind;
    switch (kind) {
    case K::insertText: {
        column->addWidget(rowOf({templateField(QStringLiteral("text"), tr("Text to insert")),
                                 popup(QStringLiteral("placement"),
                                       {{QStringLiteral("Start"), QStringLiteral("start")},
                                        {QStringLiteral("End"), QStringLiteral("end")},
                                        {QStringLiteral("At Index"), QStringLiteral("index")}},
                                       QStringLiteral("end"))},
                                6, {1, 0}));
        QLineEdit* position = plainField(QStringLiteral("index"), QStringLiteral("0"), false, QString());
        position->setFixedWidth(50);
        column->addWidget(conditional(rowOf({caption(tr("At index")), position, nullptr}),
                                      [value] { return value(QStringLiteral("placement"), QStringLiteral("end")) == u"index"; }));
        break;
    }
    case K::addDate: {
        column->addWidget(rowOf({popup(QStringLiteral("source"),
                                       {{QStringLiteral("Today"), QStringLiteral("today")},
                                        {QStringLiteral("Created"), QStringLiteral("created")},
                                        {QStringLiteral("Modified"), QStringLiteral("modified")}},
                                       QStringLiteral("today")),
                                 popup(QStringLiteral("format"),
                                       {{QStringLiteral("yyyy-MM-dd"), QStringLiteral("iso")},
                                        {QStringLiteral("yyyyMMdd"), QStringLiteral("compact")},
                                        {QStringLiteral("Timestamp"), QStringLiteral("timestamp")},
                                        {QStringLiteral("Custom…"), QStringLiteral("custom")}},
                                       QStringLiteral("iso")),
                                 nullptr, segmented(QStringLiteral("placement"), kStartEnd, QStringLiteral("end"), false)}));
        column->addWidget(conditional(plainField(QStringLiteral("customFormat"), QStringLiteral("yyyy-MM-dd"), true, QString()),
                                      [value] { return value(QStringLiteral("format"), QStringLiteral("iso")) == u"custom"; }));
        column->addWidget(joinRow());
        break;
    }
    case K::parentFolder:
        column->addWidget(rowOf({caption(tr("Insert folder name at")), nullptr,
                                 segmented(QStringLiteral("placement"), kStartEnd, QStringLiteral("end"), false)}));
        column->addWidget(joinRow());
        break;
    case K::changeCase:
        column->addWidget(segmented(QStringLiteral("mode"),
                                    {{QStringLiteral("UPPERCASE"), QStringLiteral("upper")},
                                     {QStringLiteral("lowercase"), QStringLiteral("lower")},
                                     {QStringLiteral("Capitalize"), QStringLiteral("capitalize")}},
                                    QStringLiteral("lower"), true));
        break;
    case K::slugify:
        column->addWidget(segmented(QStringLiteral("style"),
                                    {{QStringLiteral("kebab-case"), QStringLiteral("kebab")},
                                     {QStringLiteral("snake_case"), QStringLiteral("snake")}},
                                    QStringLiteral("kebab"), true));
        break;
    case K::extensionCase:
        column->addWidget(segmented(QStringLiteral("mode"),
                                    {{QStringLiteral("lowercase"), QStringLiteral("lower")},
                                     {QStringLiteral("UPPERCASE"), QStringLiteral("upper")}},
                                    QStringLiteral("lower"), true));
        break;
    case K::truncate: {
        auto* label = caption(QString());
        auto* stepper = new QSpinBox;
        stepper->setObjectName(QStringLiteral("count"));
        stepper->setRange(0, 255);
        stepper->setFont(InspectorStyle::font(11));
        const auto show = [this, index, label, stepper, value] {
            label->setText(QStringLiteral("Delete ") + value(QStringLiteral("count"), QStringLiteral("0"))
                           + QStringLiteral(" chars"));
            const QSignalBlocker blocker(stepper);
            stepper->setValue(int(std::clamp<qint64>(m_model.countAt(index), 0, 255)));
        };
        show();
        syncs.append(show);
        connect(stepper, &QSpinBox::valueChanged, this,
                [this, index](int n) { setParam(index, QStringLiteral("count"), QString::number(n)); });
        column->addWidget(rowOf({label, stepper, nullptr, segmented(QStringLiteral("from"), kStartEnd, QStringLiteral("end"), false)}));
        break;
    }
    case K::findReplace: {
        column->addWidget(rowOf({templateField(QStringLiteral("find"), tr("Find")), arrow(),
                                 templateField(QStringLiteral("replace"), tr("Replace"))},
                                6, {1, 0, 1}));
        auto* match = new QCheckBox;
        match->setObjectName(QStringLiteral("caseSensitive"));
        match->setChecked(m_model.caseSensitiveAt(index));
        connect(match, &QCheckBox::clicked, this, [this, index](bool on) {
            setParam(index, QStringLiteral("caseSensitive"), on ? QStringLiteral("true") : QStringLiteral("false"));
        });
        syncs.append([this, index, match] {
            const QSignalBlocker blocker(match);
            match->setChecked(m_model.caseSensitiveAt(index));
        });
        column->addWidget(rowOf({caption(tr("Match Case")), nullptr, match}));
        break;
    }
    case K::regexReplace:
        column->addWidget(rowOf({plainField(QStringLiteral("pattern"), tr("Pattern"), true, QString()), arrow(),
                                 templateField(QStringLiteral("template"), tr("$1 template"))},
                                6, {1, 0, 1}));
        break;
    }
    sync = [syncs] {
        for (const auto& one : syncs)
            one();
    };
    return editor;
}
