#include "ui/inspector/conditionconfigrow.h"

#include "ui/common/iconmap.h"
#include "ui/common/plaintooltip.h"
#include "ui/common/toggleswitch.h"
#include "ui/editor/workflowviewmodel.h"
#include "ui/inspector-kit/fieldstyle.h"
#include "ui/inspector-kit/inspectorstyle.h"
#include "ui/inspector-kit/templatetextfield.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace ConditionRules {

const QList<Operator>& operators()
{
    static const QList<Operator> list{
        {"equals", "=="},
        {"not_equals", "!="},
        {"contains", "contains"},
        {"starts_with", "starts with"},
        {"ends_with", "ends with"},
        {"greater_than", ">"},
        {"less_than", "<"},
        {"matches_regex", "~="},
        {"is_empty", "is empty"},
        {"is_not_empty", "is not empty"},
    };
    return list;
}

QList<AnyCodable::Map> read(const AnyCodable::Map& config)
{
    if (const auto list = config.value(QStringLiteral("rules")).listValue(); list && !list->isEmpty()) {
        QList<AnyCodable::Map> rules;
        for (const AnyCodable& element : *list) {
            const auto map = element.mapValue();
            if (!map) {
                rules.clear();
                break;
            }
            rules.append(*map);
        }
        if (!rules.isEmpty())
            return rules;
    }
    AnyCodable::Map legacy;
    legacy.insert(QStringLiteral("field"), config.value(QStringLiteral("field")).stringValue().value_or(QString()));
    legacy.insert(QStringLiteral("operator"),
                  config.value(QStringLiteral("operator")).stringValue().value_or(QStringLiteral("equals")));
    legacy.insert(QStringLiteral("value"), config.value(QStringLiteral("value")).stringValue().value_or(QString()));
    legacy.insert(QStringLiteral("negate"), config.value(QStringLiteral("negate")).boolValue().value_or(false));
    return {legacy};
}

QString field(const AnyCodable::Map& rule)
{
    return rule.value(QStringLiteral("field")).stringValue().value_or(QString());
}
QString op(const AnyCodable::Map& rule)
{
    return rule.value(QStringLiteral("operator")).stringValue().value_or(QStringLiteral("equals"));
}
QString value(const AnyCodable::Map& rule)
{
    return rule.value(QStringLiteral("value")).stringValue().value_or(QString());
}
bool negate(const AnyCodable::Map& rule)
{
    return rule.value(QStringLiteral("negate")).boolValue().value_or(false);
}
QString logic(const AnyCodable::Map& config)
{
    return config.value(QStringLiteral("logic")).stringValue().value_or(QStringLiteral("and"));
}
bool caseInsensitive(const AnyCodable::Map& config)
{
    return config.value(QStringLiteral("caseInsensitive")).boolValue().value_or(false);
}

bool hasTextOperator(const QList<AnyCodable::Map>& rules)
{
    static const QStringList text{"equals", "not_equals", "contains", "matches_regex", "starts_with", "ends_with"};
    return std::any_of(rules.begin(), rules.end(), [](const AnyCodable::Map& rule) { return text.contains(op(rule)); });
}

QString storedFieldLabel(const QString& field, const QList<PayloadVariable>& variables)
{
    const QStringList pieces = field.split(u'.', Qt::SkipEmptyParts);
    const QString head = pieces.isEmpty() ? QString() : pieces.first();
    const bool known = std::any_of(variables.begin(), variables.end(),
                                   [&](const PayloadVariable& variable) { return variable.key == head; });
    return known ? field : field + QStringLiteral(" (missing)");
}

}  // namespace ConditionRules

struct ConditionConfigRow::Row {
    QWidget* widget = nullptr;
    QToolButton* negate = nullptr;
    QComboBox* fieldMenu = nullptr;
    QStringList fieldTags;
    QWidget* fieldTextBox = nullptr;
    QLineEdit* fieldText = nullptr;
    QToolButton* backToMenu = nullptr;
    QComboBox* operatorMenu = nullptr;
    TemplateTextField* value = nullptr;
    QToolButton* remove = nullptr;
};

namespace {

QToolButton* iconButton(const QString& symbol, const QString& tooltip, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    applySymbolIcon(button, symbol, InspectorStyle::toneOf(InspectorStyle::Tone::Secondary));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    return button;
}

// A menu that shares its row's width: a label longer than the room it is
// given ends in "…" instead of being cut mid-letter, whole in the tooltip.
class ElidingFieldMenu final : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionComboBox option;
        initStyleOption(&option);
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        const QRect text = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
        const QString whole = option.currentText;
        option.currentText = fontMetrics().elidedText(whole, Qt::ElideRight, text.width());
        setToolTip(option.currentText == whole ? QString() : plainToolTip(whole));
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
};

}  // namespace

ConditionConfigRow::ConditionConfigRow(ConditionEditorContext context, QWidget* parent)
    : ConditionEditorSlot(std::move(context), parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->addWidget(new ToneLabel(tr("Expression"), InspectorStyle::Tone::Secondary,
                                    InspectorStyle::font(11, QFont::Medium), this));
    header->addStretch(1);
    m_logic = new QWidget(this);
    m_logic->setFixedWidth(100);
    auto* logicLayout = new QHBoxLayout(m_logic);
    logicLayout->setContentsMargins(0, 0, 0, 0);
    logicLayout->setSpacing(0);
    auto* group = new QButtonGroup(m_logic);
    m_and = new QToolButton(m_logic);
    m_or = new QToolButton(m_logic);
    for (auto [button, text] : {std::pair{m_and, QStringLiteral("AND")}, std::pair{m_or, QStringLiteral("OR")}}) {
        button->setText(text);
        button->setCheckable(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group->addButton(button);
        logicLayout->addWidget(button);
    }
    connect(m_and, &QToolButton::clicked, this, [this] { setLogic(QStringLiteral("and")); });
    connect(m_or, &QToolButton::clicked, this, [this] { setLogic(QStringLiteral("or")); });
    header->addWidget(m_logic);
    auto* add = iconButton(QStringLiteral("plus.circle"), tr("Add rule"), this);
    add->setObjectName(QStringLiteral("addRule"));
    connect(add, &QToolButton::clicked, this, &ConditionConfigRow::addRule);
    header->addWidget(add);
    column->addLayout(header);

    m_rowLayout = new QVBoxLayout;
    m_rowLayout->setSpacing(6);
    column->addLayout(m_rowLayout);

    m_caseRow = new QWidget(this);
    auto* caseLayout = new QHBoxLayout(m_caseRow);
    caseLayout->setContentsMargins(0, 0, 0, 0);
    caseLayout->addWidget(new ToneLabel(tr("Case Insensitive"), InspectorStyle::Tone::Secondary, InspectorStyle::font(11),
                                        m_caseRow));
    caseLayout->addStretch(1);
    m_case = new ToggleSwitch(ToggleSwitch::Size::Mini, m_caseRow);
    m_case->setAccessibleName(tr("Case Insensitive"));
    connect(m_case, &ToggleSwitch::clicked, this, [this](bool on) { setCaseInsensitive(on); });
    caseLayout->addWidget(m_case);
    column->addWidget(m_caseRow);

    refresh();
}

ConditionConfigRow::~ConditionConfigRow()
{
    qDeleteAll(m_rows);
}

QList<AnyCodable::Map> ConditionConfigRow::rules() const
{
    return ConditionRules::read(m_context.node->config());
}

void ConditionConfigRow::write(const QString& key, const AnyCodable& value)
{
    if (m_context.workflowVM)
        m_context.workflowVM->updateNodeConfig(m_context.node->id(), key, value);
}

void ConditionConfigRow::saveRules(const QList<AnyCodable::Map>& rules)
{
    AnyCodable::List list;
    for (const AnyCodable::Map& rule : rules)
        list.append(AnyCodable(rule));
    write(QStringLiteral("rules"), AnyCodable(list));
    write(QStringLiteral("field"), AnyCodable(QString()));
    write(QStringLiteral("operator"), AnyCodable(QString()));
    write(QStringLiteral("value"), AnyCodable(QString()));
}

void ConditionConfigRow::addRule()
{
    QList<AnyCodable::Map> list = rules();
    list.append(AnyCodable::Map{{QStringLiteral("field"), QString()},
                                {QStringLiteral("operator"), QStringLiteral("equals")},
                                {QStringLiteral("value"), QString()},
                                {QStringLiteral("negate"), false}});
    saveRules(list);
}

void ConditionConfigRow::removeRule(int position)
{
    QList<AnyCodable::Map> list = rules();
    if (list.size() < 2 || position < 0 || position >= list.size())
        return;
    list.removeAt(position);
    saveRules(list);
}

void ConditionConfigRow::updateRule(int position, const QString& key, const AnyCodable& value)
{
    QList<AnyCodable::Map> list = rules();
    if (position < 0 || position >= list.size())
        return;
    list[position].insert(key, value);
    saveRules(list);
}

void ConditionConfigRow::setLogic(const QString& logic)
{
    write(QStringLiteral("logic"), AnyCodable(logic));
}

void ConditionConfigRow::setCaseInsensitive(bool on)
{
    write(QStringLiteral("caseInsensitive"), AnyCodable(on));
}

void ConditionConfigRow::setCustomField(int position, bool custom)
{
    if (custom)
        m_customFieldRows.insert(position);
    else
        m_customFieldRows.remove(position);
    refresh();
}

void ConditionConfigRow::setVariables(const QList<PayloadVariable>& variables)
{
    ConditionEditorSlot::setVariables(variables);
    for (Row* row : std::as_const(m_rows))
        row->value->setVariables(variables);
    refresh();
}

ConditionConfigRow::Row* ConditionConfigRow::makeRow(int position)
{
    auto* row = new Row;
    row->widget = new QWidget(this);
    row->widget->setObjectName(QStringLiteral("rule%1").arg(position));
    auto* lines = new QVBoxLayout(row->widget);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(4);
    auto* layout = new QHBoxLayout;
    layout->setSpacing(4);
    lines->addLayout(layout);

    row->negate = new QToolButton(row->widget);
    row->negate->setText(QStringLiteral("NOT"));
    row->negate->setCheckable(true);
    row->negate->setToolTip(tr("Negate this rule"));
    row->negate->setFont(InspectorStyle::font(9, QFont::Bold, true));
    connect(row->negate, &QToolButton::clicked, this, [this, position, row] {
        updateRule(position, QStringLiteral("negate"), AnyCodable(row->negate->isChecked()));
    });
    layout->addWidget(row->negate);

    row->fieldMenu = new ElidingFieldMenu(row->widget);
    row->fieldMenu->setMinimumWidth(0);
    row->fieldMenu->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    row->fieldMenu->setMinimumContentsLength(4);
    // Field and value share what the fixed parts leave, whatever their texts.
    row->fieldMenu->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    connect(row->fieldMenu, &QComboBox::activated, this, [this, position, row](int index) {
        if (index < 0 || index >= row->fieldTags.size())
            return;
        const QString tag = row->fieldTags.at(index);
        if (tag == ConditionRules::customTag)
            setCustomField(position, true);
        else
            updateRule(position, QStringLiteral("field"), AnyCodable(tag));
    });
    layout->addWidget(row->fieldMenu, 1);

    row->fieldTextBox = new QWidget(row->widget);
    row->fieldTextBox->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* boxLayout = new QHBoxLayout(row->fieldTextBox);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->setSpacing(2);
    row->fieldText = new QLineEdit(row->fieldTextBox);
    row->fieldText->setPlaceholderText(QStringLiteral("field"));
    row->fieldText->setFont(InspectorStyle::font(12, QFont::Normal, true));
    connect(row->fieldText, &QLineEdit::textEdited, this,
            [this, position](const QString& text) { updateRule(position, QStringLiteral("field"), AnyCodable(text)); });
    boxLayout->addWidget(row->fieldText, 1);
    row->backToMenu = iconButton(QStringLiteral("list.bullet"), tr("Choose from upstream variables"), row->fieldTextBox);
    connect(row->backToMenu, &QToolButton::clicked, this, [this, position] { setCustomField(position, false); });
    boxLayout->addWidget(row->backToMenu);
    layout->addWidget(row->fieldTextBox, 1);

    row->operatorMenu = new QComboBox(row->widget);
    row->operatorMenu->setFont(InspectorStyle::font(11, QFont::Normal, true));
    for (const ConditionRules::Operator& op : ConditionRules::operators())
        row->operatorMenu->addItem(op.symbol, op.id);
    // As wide as its longest operator needs ("is not empty") in the font as
    // the screen draws it: at some scales the words are wider than 90
    // points.
    row->operatorMenu->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    row->operatorMenu->setFixedWidth(std::max(90, row->operatorMenu->sizeHint().width()));
    connect(row->operatorMenu, &QComboBox::activated, this, [this, position, row](int index) {
        updateRule(position, QStringLiteral("operator"), AnyCodable(row->operatorMenu->itemData(index).toString()));
    });
    layout->addWidget(row->operatorMenu);

    row->value = new TemplateTextField(row->widget);
    row->value->setPlaceholderText(QStringLiteral("value"));
    row->value->setLook(FieldLook{InspectorStyle::fieldRadius, 6, 5, {}}, InspectorStyle::font(12, QFont::Normal, true));
    row->value->setVariables(m_context.variables);
    row->value->setMinimumWidth(0);
    row->value->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    connect(row->value, &TemplateTextField::valueEdited, this,
            [this, position](const QString& text) { updateRule(position, QStringLiteral("value"), AnyCodable(text)); });

    row->remove = iconButton(QStringLiteral("xmark.circle.fill"), tr("Remove rule"), row->widget);
    connect(row->remove, &QToolButton::clicked, this, [this, position] { removeRule(position); });
    layout->addWidget(row->remove);
    // The value has a line of its own under the field and the operator:
    // beside them, at the inspector's usual width, it was left a few
    // characters wide.
    lines->addWidget(row->value);

    m_rowLayout->addWidget(row->widget);
    return row;
}

void ConditionConfigRow::syncRow(Row& row, const AnyCodable::Map& rule, int count)
{
    const int position = int(m_rows.indexOf(&row));
    const QString field = ConditionRules::field(rule);
    const QString op = ConditionRules::op(rule);
    const bool negated = ConditionRules::negate(rule);
    {
        const QSignalBlocker blocker(row.negate);
        row.negate->setChecked(negated);
    }
    const QColor red(255, 59, 48);
    row.negate->setStyleSheet(
        negated ? QStringLiteral("QToolButton { color: %1; background: rgba(255,59,48,0.3); border: 1px solid rgba(255,59,48,0.4);"
                                 " border-radius: 3px; padding: 3px 4px; }")
                      .arg(red.name())
                : QStringLiteral("QToolButton { color: rgba(128,128,128,0.5); background: transparent; border: 1px solid transparent;"
                                 " border-radius: 3px; padding: 3px 4px; }"));

    const QList<PayloadVariable>& variables = m_context.variables;
    const bool menu = !variables.isEmpty() && !m_customFieldRows.contains(position);
    row.fieldMenu->setVisible(menu);
    row.fieldTextBox->setVisible(!menu);
    row.backToMenu->setVisible(!variables.isEmpty());
    if (menu) {
        QStringList labels{tr("Select variable…")};
        QStringList tags{QString()};
        bool listed = field.isEmpty();
        for (const PayloadVariable& variable : variables) {
            labels << variable.key;
            tags << variable.key;
            listed = listed || variable.key == field;
        }
        if (!listed) {
            labels << ConditionRules::storedFieldLabel(field, variables);
            tags << field;
        }
        labels << tr("Custom key…");
        tags << ConditionRules::customTag;
        const QSignalBlocker blocker(row.fieldMenu);
        if (tags != row.fieldTags || row.fieldMenu->count() != labels.size()) {
            row.fieldMenu->clear();
            row.fieldMenu->addItems(labels);
            row.fieldTags = tags;
        }
        row.fieldMenu->setCurrentIndex(int(tags.indexOf(field)));
    } else if (row.fieldText->text() != field) {
        const QSignalBlocker blocker(row.fieldText);
        const int caret = row.fieldText->cursorPosition();
        row.fieldText->setText(field);
        row.fieldText->setCursorPosition(std::min(caret, int(field.size())));
    }
    {
        const QSignalBlocker blocker(row.operatorMenu);
        row.operatorMenu->setCurrentIndex(row.operatorMenu->findData(op));
    }
    // Hiding the value field keeps the stored value.
    const bool showsValue = op != QLatin1String("is_empty") && op != QLatin1String("is_not_empty");
    row.value->setVisible(showsValue);
    row.value->setValue(ConditionRules::value(rule));
    row.remove->setVisible(count >= 2);
}

void ConditionConfigRow::refresh()
{
    const QList<AnyCodable::Map> list = rules();
    while (m_rows.size() > list.size()) {
        Row* row = m_rows.takeLast();
        row->widget->deleteLater();
        delete row;
    }
    while (m_rows.size() < list.size())
        m_rows.append(makeRow(int(m_rows.size())));
    for (int i = 0; i < list.size(); ++i)
        syncRow(*m_rows.at(i), list.at(i), int(list.size()));
    const AnyCodable::Map& config = m_context.node->config();
    m_logic->setVisible(list.size() >= 2);
    {
        const bool isOr = ConditionRules::logic(config) == QLatin1String("or");
        const QSignalBlocker a(m_and), b(m_or);
        m_and->setChecked(!isOr);
        m_or->setChecked(isOr);
    }
    m_caseRow->setVisible(ConditionRules::hasTextOperator(list));
    const QSignalBlocker blocker(m_case);
    m_case->setChecked(ConditionRules::caseInsensitive(config));
}

QStringList ConditionConfigRow::fieldMenuLabels(int position) const
{
    const Row* row = m_rows.value(position);
    if (!row || row->fieldMenu->isHidden())
        return {};
    QStringList labels;
    for (int i = 0; i < row->fieldMenu->count(); ++i)
        labels << row->fieldMenu->itemText(i);
    return labels;
}

bool ConditionConfigRow::showsFieldText(int position) const
{
    const Row* row = m_rows.value(position);
    return row && !row->fieldTextBox->isHidden();
}

bool ConditionConfigRow::showsValue(int position) const
{
    const Row* row = m_rows.value(position);
    return row && !row->value->isHidden();
}

bool ConditionConfigRow::showsRemove(int position) const
{
    const Row* row = m_rows.value(position);
    return row && !row->remove->isHidden();
}

bool ConditionConfigRow::showsLogic() const
{
    return !m_logic->isHidden();
}

bool ConditionConfigRow::showsCaseRow() const
{
    return !m_caseRow->isHidden();
}

TemplateTextField* ConditionConfigRow::valueField(int position) const
{
    return m_rows.value(position) ? m_rows.value(position)->value : nullptr;
}

QLineEdit* ConditionConfigRow::fieldText(int position) const
{
    return m_rows.value(position) ? m_rows.value(position)->fieldText : nullptr;
}

QComboBox* ConditionConfigRow::fieldMenu(int position) const
{
    return m_rows.value(position) ? m_rows.value(position)->fieldMenu : nullptr;
}

QComboBox* ConditionConfigRow::operatorMenu(int position) const
{
    return m_rows.value(position) ? m_rows.value(position)->operatorMenu : nullptr;
}
