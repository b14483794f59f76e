#include "ui/inspector/keyvalueeditor.h"

#include "ui/common/iconmap.h"
#include "ui/editor/workflowviewmodel.h"
#include "ui/inspector-kit/fieldstyle.h"
#include "ui/inspector-kit/inspectorstyle.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

KeyValueEditor::KeyValueEditor(const QString& label, bool showsLabel, const QUuid& nodeID, const QString& configKey,
                               WorkflowViewModel& workflowVM, QWidget* parent)
    : QWidget(parent), m_label(label), m_showsLabel(showsLabel), m_nodeID(nodeID), m_configKey(configKey),
      m_workflowVM(workflowVM)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* header = new QHBoxLayout;
    if (m_showsLabel)
        header->addWidget(new ToneLabel(label, InspectorStyle::Tone::Secondary, InspectorStyle::font(11), this));
    header->addStretch(1);
    auto* add = new QToolButton(this);
    add->setObjectName(QStringLiteral("addPair"));
    add->setAutoRaise(true);
    applySymbolIcon(add, QStringLiteral("plus.circle"), InspectorStyle::toneOf(InspectorStyle::Tone::Secondary));
    add->setAccessibleName(tr("Add"));
    connect(add, &QToolButton::clicked, this, &KeyValueEditor::addPair);
    header->addWidget(add);
    column->addLayout(header);
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(4);
    column->addLayout(m_rows);
    load();
}

std::optional<AnyCodable> KeyValueEditor::storedValue() const
{
    const WorkflowNodePtr node = m_workflowVM.workflow().node(m_nodeID);
    if (!node)
        return std::nullopt;
    const auto it = node->config().constFind(m_configKey);
    if (it == node->config().constEnd())
        return std::nullopt;
    return *it;
}

void KeyValueEditor::load()
{
    const std::optional<AnyCodable> stored = storedValue();
    const std::optional<AnyCodable::Map> map = stored ? stored->mapValue() : std::nullopt;
    m_lastWritten = stored;
    if (!map)
        return;
    QList<Pair> pairs;
    for (auto it = map->constBegin(); it != map->constEnd(); ++it)
        pairs.append({it.key(), it.value().stringValue().value_or(it.value().description())});
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.first < b.first; });
    m_pairs = pairs;
    rebuildRows();
}

void KeyValueEditor::save()
{
    AnyCodable::Map map;
    for (const Pair& pair : std::as_const(m_pairs))
        map.insert(pair.first, AnyCodable(pair.second));
    m_lastWritten = AnyCodable(map);
    m_workflowVM.updateNodeConfig(m_nodeID, m_configKey, AnyCodable(map));
}

void KeyValueEditor::setNodeID(const QUuid& nodeID)
{
    if (nodeID == m_nodeID)
        return;
    m_nodeID = nodeID;
    m_pairs.clear();
    rebuildRows();
    load();
}

void KeyValueEditor::refresh()
{
    if (storedValue() == m_lastWritten)
        return;
    m_pairs.clear();
    rebuildRows();
    load();
}

void KeyValueEditor::addPair()
{
    m_pairs.append({QString(), QString()});
    rebuildRows();
    save();
}

void KeyValueEditor::removePair(int row)
{
    if (row < 0 || row >= m_pairs.size())
        return;
    m_pairs.removeAt(row);
    rebuildRows();
    save();
}

void KeyValueEditor::setKey(int row, const QString& key)
{
    if (row < 0 || row >= m_pairs.size())
        return;
    m_pairs[row].first = key;
    save();
}

void KeyValueEditor::setValue(int row, const QString& value)
{
    if (row < 0 || row >= m_pairs.size())
        return;
    m_pairs[row].second = value;
    save();
}

void KeyValueEditor::rebuildRows()
{
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    for (int row = 0; row < m_pairs.size(); ++row) {
        auto* line = new QWidget(this);
        line->setObjectName(QStringLiteral("pair%1").arg(row));
        auto* layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(4);
        auto* key = new QLineEdit(m_pairs.at(row).first, line);
        key->setObjectName(QStringLiteral("key"));
        key->setPlaceholderText(tr("Key"));
        key->setMaximumWidth(100);
        auto* value = new QLineEdit(m_pairs.at(row).second, line);
        value->setObjectName(QStringLiteral("value"));
        value->setPlaceholderText(tr("Value"));
        auto* remove = new QToolButton(line);
        remove->setObjectName(QStringLiteral("removePair"));
        remove->setAutoRaise(true);
        remove->setIcon(symbolIcon(QStringLiteral("minus.circle"), QColor(255, 59, 48)));
        remove->setAccessibleName(tr("Remove"));
        connect(key, &QLineEdit::textEdited, this, [this, row](const QString& text) { setKey(row, text); });
        connect(value, &QLineEdit::textEdited, this, [this, row](const QString& text) { setValue(row, text); });
        connect(remove, &QToolButton::clicked, this, [this, row] { removePair(row); });
        layout->addWidget(key);
        layout->addWidget(value, 1);
        layout->addWidget(remove);
        m_rows->addWidget(line);
    }
}
