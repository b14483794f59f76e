#include "ui/inspector/menupickerfields.h"

#include "model/workflow.h"
#include "ui/editor/workflowviewmodel.h"
#include "ui/inspector-kit/inspectorstyle.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

void walkStartTimers(const Workflow& workflow, const QUuid& nodeID, QSet<QUuid>& visited, QStringList& names)
{
    for (const Connection& connection : workflow.connections()) {
        if (connection.targetNodeID != nodeID)
            continue;
        const QUuid source = connection.sourceNodeID;
        if (visited.contains(source))
            continue;
        visited.insert(source);
        if (const WorkflowNodePtr node = workflow.node(source)) {
            const AnyCodable::Map& config = node->config();
            if (node->typeID() == QLatin1String("utility.timer")
                && config.value(QStringLiteral("mode")).stringValue() == QStringLiteral("start")) {
                const QString name
                    = config.value(QStringLiteral("timerName")).stringValue().value_or(QStringLiteral("Timer 1"));
                if (!names.contains(name))
                    names.append(name);
            }
        }
        walkStartTimers(workflow, source, visited, names);
    }
}

}  // namespace

QStringList collectStartTimers(const Workflow& workflow, const QUuid& nodeID)
{
    QSet<QUuid> visited;
    QStringList names;
    walkStartTimers(workflow, nodeID, visited, names);
    return names;
}

std::optional<QString> singleReferencePlaceholder(const ConfigFieldSchema& schema)
{
    if (!schema.placeholder)
        return std::nullopt;
    const QString& text = *schema.placeholder;
    if (text.size() < 5 || !text.startsWith(QLatin1String("{{")) || !text.endsWith(QLatin1String("}}")))
        return std::nullopt;
    const QString inner = text.mid(2, text.size() - 4);
    if (inner.contains(u'{') || inner.contains(u'}'))
        return std::nullopt;
    return text;
}

QWidget* makeWarningRow(const QString& text, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle"), 11, InspectorStyle::Tone::Orange, row));
    auto* label = new ToneLabel(text, InspectorStyle::Tone::Secondary, InspectorStyle::font(12), row);
    label->setObjectName(QStringLiteral("warningText"));
    layout->addWidget(label, 1);
    return row;
}

// --- TextMenu ---

TextMenu::TextMenu(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_combo = new QComboBox(this);
    m_combo->setFont(InspectorStyle::font(13));
    m_combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_combo->setMinimumContentsLength(8);
    layout->addWidget(m_combo, 1);
    // Only a choice writes: `activated`, never a programmatic index change.
    connect(m_combo, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < m_items.size())
            emit chosen(m_items.at(index).second);
    });
}

void TextMenu::setItems(const QList<std::pair<QString, QString>>& items)
{
    if (items == m_items)
        return;
    const QSignalBlocker blocker(m_combo);
    const QString current = m_combo->currentIndex() >= 0 && m_combo->currentIndex() < m_items.size()
                                ? m_items.at(m_combo->currentIndex()).second
                                : QString();
    const bool hadSelection = m_combo->currentIndex() >= 0;
    m_items = items;
    m_combo->clear();
    for (const auto& item : items)
        m_combo->addItem(item.first);
    m_combo->setCurrentIndex(-1);
    if (hadSelection)
        setValue(current);
}

void TextMenu::setValue(const QString& value)
{
    const QSignalBlocker blocker(m_combo);
    int index = -1;
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).second == value) {
            index = i;
            break;
        }
    }
    m_combo->setCurrentIndex(index);
}

QStringList TextMenu::labels() const
{
    QStringList list;
    for (const auto& item : m_items)
        list << item.first;
    return list;
}

QString TextMenu::currentLabel() const
{
    return m_combo->currentIndex() >= 0 ? m_combo->currentText() : QString();
}

// --- TimerPickerField ---

TimerPickerField::TimerPickerField(FieldContext context, QWidget* parent) : QWidget(parent), m_context(std::move(context))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_warning = makeWarningRow(tr("No upstream Timer (Start) nodes found"), this);
    m_menu = new TextMenu(this);
    layout->addWidget(m_warning);
    layout->addWidget(m_menu);
    connect(m_menu, &TextMenu::chosen, this, [this](const QString& value) { m_context.write(AnyCodable(value)); });
    refresh();
}

void TimerPickerField::refresh()
{
    const QStringList names = m_context.workflowVM ? collectStartTimers(m_context.workflowVM->workflow(), m_context.node->id())
                                                   : QStringList();
    m_warning->setVisible(names.isEmpty());
    m_menu->setVisible(!names.isEmpty());
    QList<std::pair<QString, QString>> items{{tr("Select timer..."), QString()}};
    for (const QString& name : names)
        items.append({name, name});
    m_menu->setItems(items);
    m_menu->setValue(m_context.node->config().value(m_context.schema.id).stringValue().value_or(QString()));
}

bool TimerPickerField::showsWarning() const
{
    return !m_warning->isHidden();
}

void TimerPickerField::autoSelectSingleTimer()
{
    const QStringList names = collectStartTimers(m_context.workflowVM->workflow(), m_context.node->id());
    const QString stored = m_context.node->config().value(m_context.schema.id).stringValue().value_or(QString());
    if (names.size() == 1 && stored.isEmpty())
        m_context.write(AnyCodable(names.first()));
}

void TimerPickerField::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_menu->isHidden())
        autoSelectSingleTimer();
}

// --- VariableKeyPickerField ---

VariableKeyPickerField::VariableKeyPickerField(FieldContext context, QWidget* parent)
    : QWidget(parent), m_context(std::move(context))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_warning = makeWarningRow(tr("No upstream variables found"), this);
    m_menu = new TextMenu(this);
    m_hint = new ToneLabel(QString(), InspectorStyle::Tone::Secondary, InspectorStyle::font(11), this);
    m_hint->setWordWrap(true);
    layout->addWidget(m_warning);
    layout->addWidget(m_menu);
    layout->addWidget(m_hint);
    connect(m_menu, &TextMenu::chosen, this, [this](const QString& value) { m_context.write(AnyCodable(value)); });
    refresh();
}

void VariableKeyPickerField::setVariables(const QList<PayloadVariable>& variables)
{
    m_context.variables = variables;
    refresh();
}

void VariableKeyPickerField::refresh()
{
    const bool none = m_context.variables.isEmpty();
    m_warning->setVisible(none);
    m_menu->setVisible(!none);
    QList<std::pair<QString, QString>> items{{tr("Select variable…"), QString()}};
    for (const PayloadVariable& variable : std::as_const(m_context.variables))
        items.append({variable.key, variable.key});
    m_menu->setItems(items);
    const QString stored = m_context.node->config().value(m_context.schema.id).stringValue().value_or(QString());
    m_menu->setValue(stored);
    const auto placeholder = singleReferencePlaceholder(m_context.schema);
    const bool hint = !none && stored.isEmpty() && placeholder;
    m_hint->setText(hint ? tr("Empty — uses %1 from the previous node when the flow runs").arg(*placeholder) : QString());
    m_hint->setVisible(hint);
}

bool VariableKeyPickerField::showsWarning() const
{
    return !m_warning->isHidden();
}

QString VariableKeyPickerField::hintText() const
{
    return m_hint->isHidden() ? QString() : m_hint->text();
}

void VariableKeyPickerField::autoSelectFirstVariable()
{
    const QString id = m_context.schema.id;
    if (id == QLatin1String("imagePath") || id == QLatin1String("arrayKey") || m_context.variables.isEmpty())
        return;
    const QString stored = m_context.node->config().value(id).stringValue().value_or(QString());
    if (stored.isEmpty())
        m_context.write(AnyCodable(m_context.variables.first().key));
}

void VariableKeyPickerField::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    autoSelectFirstVariable();
}
