#include "ui/inspector/configfieldview.h"

#include "ai/aiprovidermanager.h"
#include "catalog/nodetypeids.h"
#include "catalog/nodetyperegistry.h"
#include "model/uuidtext.h"
#include "ui/common/iconmap.h"
#include "ui/common/toggleswitch.h"
#include "ui/common/widgetrelease.h"
#include "ui/editor/workflowviewmodel.h"
#include "ui/inspector-kit/destructivehintrow.h"
#include "ui/inspector-kit/fieldframe.h"
#include "ui/inspector-kit/fieldstyle.h"
#include "ui/inspector-kit/inspectorstyle.h"
#include "ui/inspector-kit/jsonbodyeditorfield.h"
#include "ui/inspector-kit/templatetextarea.h"
#include "ui/inspector-kit/templatetextfield.h"
#include "ui/inspector/aimodelpickerfield.h"
#include "ui/inspector/apppickerfield.h"
#include "ui/inspector/devicepickerfield.h"
#include "ui/inspector/hotkeyrecorderfield.h"
#include "ui/inspector/inspectorservices.h"
#include "ui/inspector/keyvalueeditor.h"
#include "ui/inspector/menupickerfields.h"
#include "ui/special-editors/renameoperationseditor.h"
#include "ui/special-editors/runferrowisppickerfield.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QSignalBlocker>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

bool hasOwnLabel(ConfigFieldType type)
{
    return type == ConfigFieldType::Boolean || type == ConfigFieldType::RenameOperations
           || type == ConfigFieldType::KeyValue;
}

}  // namespace

ConfigFieldView::ConfigFieldView(FieldContext context, QWidget* parent) : FieldRow(std::move(context), parent)
{
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(5);
    const ConfigFieldType type = m_context.schema.fieldType;
    if (!hasOwnLabel(type) || type == ConfigFieldType::RenameOperations) {
        m_labelLine = makeFieldLabel(m_context.schema.label, this);
        m_column->addWidget(m_labelLine);
    }
    build();
    syncHint();
}

ConfigFieldView::~ConfigFieldView() = default;

std::optional<double> ConfigFieldView::parseNumber(const QString& text, const QLocale& locale)
{
    QLocale strict = locale;
    strict.setNumberOptions(QLocale::RejectGroupSeparator | QLocale::OmitGroupSeparator);
    bool ok = false;
    const double value = strict.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString ConfigFieldView::formatNumber(double value, const QLocale& locale)
{
    // Plain decimals with the fewest digits that read back as the same
    // double: 100000 and 0.0001 as typed, never in exponent form.
    QLocale plain = locale;
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    return plain.toString(value, 'f', QLocale::FloatingPointShortest);
}

void ConfigFieldView::build()
{
    const FieldContext& c = m_context;
    switch (c.schema.fieldType) {
    case ConfigFieldType::Text: buildTextField(); break;
    case ConfigFieldType::TextArea:
    case ConfigFieldType::CodeEditor: {
        const bool code = c.schema.fieldType == ConfigFieldType::CodeEditor;
        auto* area = new TemplateTextArea(code, code ? 96 : 72, this);
        area->setInsertsEnvironmentReferences(code && c.node->typeID() == NodeTypeID::actionScript
                                              && c.schema.id == QLatin1String("script"));
        area->setVariables(c.variables);
        area->setValue(c.textValue());
        connect(area, &TemplateTextArea::valueEdited, this, [this](const QString& text) { m_context.write(AnyCodable(text)); });
        m_sync = [this, area] { area->setValue(m_context.textValue()); };
        m_offer = [area](const QList<PayloadVariable>& v) { area->setVariables(v); };
        m_editor = area;
        break;
    }
    case ConfigFieldType::Number: buildNumber(); break;
    case ConfigFieldType::Boolean: buildBoolean(); break;
    case ConfigFieldType::Dropdown: buildDropdown(); break;
    case ConfigFieldType::FilePath: buildPath(false); break;
    case ConfigFieldType::DirectoryPath: buildPath(true); break;
    case ConfigFieldType::JsonEditor: {
        auto* json = new JSONBodyEditorField(this);
        json->setVariables(c.variables);
        json->setValue(c.textValue());
        connect(json, &JSONBodyEditorField::valueEdited, this, [this](const QString& text) { m_context.write(AnyCodable(text)); });
        m_sync = [this, json] { json->setValue(m_context.textValue()); };
        m_offer = [json](const QList<PayloadVariable>& v) { json->setVariables(v); };
        m_editor = json;
        break;
    }
    case ConfigFieldType::KeyValue: {
        const bool showsLabel = !(c.schema.group && *c.schema.group == c.schema.label);
        auto* editor = new KeyValueEditor(c.schema.label, showsLabel, c.node->id(), c.schema.id, *c.workflowVM, this);
        m_sync = [editor] { editor->refresh(); };
        m_editor = editor;
        break;
    }
    case ConfigFieldType::AppPicker: {
        // The pickers ask the inspector's picker lists for what they offer.
        if (!c.services)
            break;
        auto* apps = new AppPickerField(c.schema.placeholder.value_or(tr("Choose an app")),
                                        c.services->pickerLists(), this);
        apps->setSelectedApp(c.textValue());
        connect(apps, &AppPickerField::appChosen, this, [this](const QString& name) { m_context.write(AnyCodable(name)); });
        m_sync = [this, apps] { apps->setSelectedApp(m_context.textValue()); };
        m_editor = apps;
        break;
    }
    case ConfigFieldType::ProviderPicker: buildProviderMenu(); break;
    case ConfigFieldType::ModelPicker: {
        if (!c.services)
            break;
        auto* models = new AIModelPickerField(c, c.services->providers(), c.services->pickerLists(), this);
        m_sync = [models] { models->refresh(); };
        m_editor = models;
        break;
    }
    case ConfigFieldType::TimerPicker: {
        auto* timers = new TimerPickerField(c, this);
        m_sync = [timers] { timers->refresh(); };
        m_editor = timers;
        break;
    }
    case ConfigFieldType::VariablePicker: {
        auto* keys = new VariableKeyPickerField(c, this);
        m_sync = [keys] { keys->refresh(); };
        m_offer = [keys](const QList<PayloadVariable>& v) { keys->setVariables(v); };
        m_editor = keys;
        break;
    }
    case ConfigFieldType::HotkeyRecorder: {
        auto* hotkey = new HotkeyRecorderField(c, this);
        m_sync = [hotkey] { hotkey->refresh(); };
        m_editor = hotkey;
        break;
    }
    case ConfigFieldType::DevicePicker: {
        if (!c.services)
            break;
        auto* device = new DevicePickerField(c, c.services->pickerLists(), this);
        m_sync = [device] { device->refresh(); };
        m_editor = device;
        break;
    }
    case ConfigFieldType::RenameOperations: {
        // The preview's clock and the cards' motion are the inspector's.
        if (!c.services)
            break;
        auto* rename = new RenameOperationsEditor(
            {c.node, c.workflowVM, c.schema.id, c.variables, c.services->now(), c.services->motion()}, this);
        m_sync = [rename] { rename->refresh(); };
        m_offer = [rename](const QList<PayloadVariable>& v) { rename->setVariables(v); };
        m_editor = rename;
        break;
    }
    case ConfigFieldType::RunFerrowispPicker: {
        if (!c.services || !c.workflowVM)
            break;
        auto* picker = new RunFerrowispPickerField(c.node, *c.workflowVM, c.services->flowNames(), this);
        m_sync = [picker] { picker->refresh(); };
        m_editor = picker;
        break;
    }
    }
    if (m_editor)
        m_column->addWidget(m_editor);
}

void ConfigFieldView::buildTextField()
{
    const FieldContext& c = m_context;
    auto* field = new TemplateTextField(this);
    field->setObjectName(QStringLiteral("textField"));
    field->setPlaceholderText(c.schema.placeholder.value_or(c.schema.label));
    field->setVariables(c.variables);
    field->setValue(c.textValue());
    connect(field, &TemplateTextField::valueEdited, this, [this](const QString& text) { m_context.write(AnyCodable(text)); });
    m_sync = [this, field] { field->setValue(m_context.textValue()); };
    m_offer = [field](const QList<PayloadVariable>& v) { field->setVariables(v); };
    if (!c.schema.isSecret) {
        m_editor = field;
        return;
    }
    // A credential shows masked, with a button that reveals it while wanted;
    // the stored value is the same either way.
    field->setEchoMode(QLineEdit::Password);
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    field->setParent(row);
    layout->addWidget(field, 1);
    auto* reveal = new QToolButton(row);
    reveal->setObjectName(QStringLiteral("reveal"));
    reveal->setCheckable(true);
    reveal->setAutoRaise(true);
    reveal->setToolTip(tr("Show"));
    reveal->setAccessibleName(tr("Show"));
    const auto paintReveal = [reveal, field] {
        const bool shown = reveal->isChecked();
        applySymbolIcon(reveal, shown ? QStringLiteral("eye.slash") : QStringLiteral("eye"),
                        InspectorStyle::toneOf(InspectorStyle::Tone::Secondary));
        reveal->setToolTip(shown ? tr("Hide") : tr("Show"));
        reveal->setAccessibleName(reveal->toolTip());
        field->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    };
    connect(reveal, &QToolButton::toggled, row, paintReveal);
    paintReveal();
    layout->addWidget(reveal);
    m_editor = row;
}

void ConfigFieldView::buildNumber()
{
    auto* field = new QLineEdit(this);
    field->setObjectName(QStringLiteral("numberField"));
    field->setFont(fieldFont());
    applyFieldLook(field, "QLineEdit");
    const auto show = [this, field] {
        // A commit pending in the field (typed, not yet handed over) stays.
        if (field->hasFocus() && field->isModified())
            return;
        const QSignalBlocker blocker(field);
        field->setText(formatNumber(m_context.numberValue(), QLocale()));
        field->setModified(false);
    };
    show();
    connect(field, &QLineEdit::editingFinished, this, [this, field] {
        if (!field->isModified())
            return;
        field->setModified(false);
        // Text the locale cannot read is not handed over.
        if (const auto value = parseNumber(field->text(), QLocale()))
            m_context.write(AnyCodable(*value));
    });
    m_sync = show;
    m_editor = field;
}

void ConfigFieldView::buildBoolean()
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new ToneLabel(m_context.schema.label, InspectorStyle::Tone::Secondary, InspectorStyle::font(13), row));
    layout->addStretch(1);
    auto* toggle = new ToggleSwitch(ToggleSwitch::Size::Mini, row);
    toggle->setObjectName(QStringLiteral("switch"));
    toggle->setAccessibleName(m_context.schema.label);
    toggle->setChecked(m_context.boolValue());
    connect(toggle, &ToggleSwitch::clicked, this, [this](bool on) { m_context.write(AnyCodable(on)); });
    layout->addWidget(toggle);
    m_sync = [this, toggle] {
        const QSignalBlocker blocker(toggle);
        toggle->setChecked(m_context.boolValue());
    };
    m_editor = row;
}

void ConfigFieldView::buildDropdown()
{
    if (!m_context.schema.options)
        return;  // the label line alone
    auto* menu = new TextMenu(this);
    QList<std::pair<QString, QString>> items;
    for (const DropdownOption& option : *m_context.schema.options)
        items.append({option.label, option.id});
    menu->setItems(items);
    menu->setValue(m_context.textValue());
    connect(menu, &TextMenu::chosen, this, [this](const QString& id) { m_context.write(AnyCodable(id)); });
    m_sync = [this, menu] { menu->setValue(m_context.textValue()); };
    m_editor = menu;
}

void ConfigFieldView::buildPath(bool directory)
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* field = new TemplateTextField(row);
    field->setObjectName(QStringLiteral("pathField"));
    field->setPlaceholderText(m_context.schema.placeholder.value_or(directory ? QStringLiteral("/path/to/folder")
                                                                              : QStringLiteral("/path/to/file")));
    field->setVariables(m_context.variables);
    field->setValue(m_context.textValue());
    connect(field, &TemplateTextField::valueEdited, this, [this](const QString& text) { m_context.write(AnyCodable(text)); });
    layout->addWidget(field, 1);
    auto* browse = new QToolButton(row);
    browse->setObjectName(QStringLiteral("browse"));
    browse->setFixedSize(30, 30);
    browse->setToolTip(tr("Browse for a file"));
    browse->setAccessibleName(tr("Browse for a file"));
    applySymbolIcon(browse, directory ? QStringLiteral("folder") : QStringLiteral("doc"),
                    InspectorStyle::toneOf(InspectorStyle::Tone::Secondary));
    applyFieldLook(browse, "QToolButton", FieldLook{InspectorStyle::fieldRadius, 0, 0, {}});
    connect(browse, &QToolButton::clicked, this, [this, directory] {
        if (!m_context.services)
            return;
        // The dialog runs an event loop of its own, in which a rebuild of
        // the inspector can delete this field: its answer then goes nowhere.
        const QPointer<ConfigFieldView> self(this);
        const auto chosen = m_context.services->paths().choose(window(), directory ? PathChooser::Kind::Folder
                                                                                   : PathChooser::Kind::File);
        if (!self)
            return;
        if (chosen)
            m_context.write(AnyCodable(*chosen));
        refresh();
    });
    layout->addWidget(browse);
    m_sync = [this, field] { field->setValue(m_context.textValue()); };
    m_offer = [field](const QList<PayloadVariable>& v) { field->setVariables(v); };
    m_editor = row;
}

void ConfigFieldView::buildProviderMenu()
{
    auto* menu = new TextMenu(this);
    AIProviderManager* manager = m_context.services ? m_context.services->providers() : nullptr;
    const auto fill = [this, menu, manager] {
        QList<std::pair<QString, QString>> items{{tr("Default Provider"), QString()}};
        if (manager) {
            for (const AIProviderConfig& provider : manager->providers())
                items.append({provider.name, uuidText(provider.id)});
        }
        menu->setItems(items);
        menu->setValue(m_context.textValue());
    };
    fill();
    if (manager)
        connect(manager, &AIProviderManager::changed, menu, fill);
    connect(menu, &TextMenu::chosen, this, [this](const QString& id) { m_context.write(AnyCodable(id)); });
    m_sync = [this, menu] { menu->setValue(m_context.textValue()); };
    m_editor = menu;
}

std::optional<DestructiveHint> ConfigFieldView::fieldDestructiveHint() const
{
    if (!m_context.node || !m_context.workflowVM)
        return std::nullopt;
    const auto definition = m_context.workflowVM->workflow().types().definition(m_context.node->typeID());
    if (!definition)
        return std::nullopt;
    const std::optional<DestructiveHint> hint = definition->hint(m_context.node->config());
    if (!hint || !hint->fieldID || *hint->fieldID != m_context.schema.id)
        return std::nullopt;
    return hint;
}

void ConfigFieldView::syncHint()
{
    const std::optional<DestructiveHint> hint = fieldDestructiveHint();
    if (hint == m_shownHint)
        return;
    m_shownHint = hint;
    // The field's own edit changes the hint: its row goes on the next turn.
    releaseWidget(m_hintRow);
    m_hintRow = nullptr;
    if (hint) {
        m_hintRow = new DestructiveHintRow(*hint, this);
        m_column->addWidget(m_hintRow);
    }
}

void ConfigFieldView::refresh()
{
    if (m_sync)
        m_sync();
    syncHint();
}

void ConfigFieldView::setVariables(const QList<PayloadVariable>& variables)
{
    FieldRow::setVariables(variables);
    if (m_offer)
        m_offer(variables);
}
