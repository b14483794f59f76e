#include "ui/library/flowtableaccessibility.h"

#include "model/workflow.h"
#include "ui/library/flowtableview.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

namespace {

using Item = FlowTableView::Item;
using ItemKind = FlowTableView::ItemKind;

enum class Part { Item, StatusDot, OpenButton };

bool isElement(const Item& item)
{
    return item.kind != ItemKind::EmptyLine;
}

// The pieces an item has under it: a row its status dot, a folder's header
// its Open button.
std::optional<Part> pieceOf(const Item& item)
{
    if (item.kind == ItemKind::Row && item.flow)
        return Part::StatusDot;
    if (item.kind == ItemKind::SectionHeader && item.folderID)
        return Part::OpenButton;
    return std::nullopt;
}

class TableAccessible;

// One item of the table, or a piece of it; found again by its key on every
// question, so it follows the table's relayouts.
class TableElement final : public QAccessibleInterface {
public:
    TableElement(FlowTableView* table, const QString& key, Part part) : m_table(table), m_key(key), m_part(part) { }

    bool isValid() const override
    {
        const Item* found = item();
        return found && (m_part == Part::Item || pieceOf(*found) == m_part);
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_table ? m_table->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override
    {
        const Item* found = item();
        return m_part == Part::Item && found && pieceOf(*found) ? 1 : 0;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return childCount() == 1 && this->child(0) == child ? 0 : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        QAccessibleInterface* piece = childCount() == 1 ? child(0) : nullptr;
        return piece && piece->rect().contains(x, y) ? piece : nullptr;
    }
    QString text(QAccessible::Text t) const override
    {
        const Item* found = item();
        if (!found || t != QAccessible::Name)
            return {};
        switch (m_part) {
        case Part::StatusDot: return found->flow ? m_table->statusText(*found->flow) : QString();
        case Part::OpenButton: return FlowTableView::openButtonText(*found);
        case Part::Item: return found->flow ? found->flow->name() : found->title;
        }
        return {};
    }
    void setText(QAccessible::Text, const QString&) override { }
    QRect rect() const override
    {
        const Item* found = item();
        if (!found)
            return {};
        QRect local = found->rect;
        if (m_part == Part::StatusDot)
            local = m_table->statusDotRect(*found);
        else if (m_part == Part::OpenButton)
            local = m_table->openButtonRect(*found);
        return QRect(m_table->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override
    {
        switch (m_part) {
        case Part::StatusDot: return QAccessible::StaticText;
        case Part::OpenButton: return QAccessible::Button;
        case Part::Item: break;
        }
        const Item* found = item();
        if (!found || found->kind == ItemKind::Row)
            return QAccessible::ListItem;
        // A section's header folds it away; the running section's does not.
        return found->kind == ItemKind::SectionHeader ? QAccessible::Button : QAccessible::Heading;
    }
    QAccessible::State state() const override { return {}; }

    const Item* item() const
    {
        if (!m_table)
            return nullptr;
        for (const Item& candidate : m_table->items())
            if (candidate.key == m_key && isElement(candidate))
                return &candidate;
        return nullptr;
    }
    const QString& key() const { return m_key; }

private:
    QPointer<FlowTableView> m_table;
    QString m_key;
    Part m_part;
};

class TableAccessible final : public QAccessibleWidget {
public:
    explicit TableAccessible(FlowTableView* table) : QAccessibleWidget(table, QAccessible::List) { }
    ~TableAccessible() override
    {
        for (const QAccessible::Id id : std::as_const(m_elements))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return int(keys().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const QStringList list = keys();
        return index >= 0 && index < list.size() ? element(list[index], Part::Item) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const QStringList list = keys();
        for (int i = 0; i < list.size(); ++i)
            if (element(list[i], Part::Item) == child)
                return i;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        for (const QString& key : keys()) {
            QAccessibleInterface* child = element(key, Part::Item);
            if (child->rect().contains(x, y))
                return child;
        }
        return nullptr;
    }

    QAccessibleInterface* element(const QString& key, Part part) const
    {
        const std::pair<QString, int> id{key, int(part)};
        if (auto found = m_elements.constFind(id); found != m_elements.constEnd())
            return QAccessible::accessibleInterface(*found);
        auto* made = new TableElement(table(), key, part);
        m_elements.insert(id, QAccessible::registerAccessibleInterface(made));
        return made;
    }

private:
    FlowTableView* table() const { return static_cast<FlowTableView*>(widget()); }
    // The items shown now; elements of items that are gone are given back.
    QStringList keys() const
    {
        QStringList list;
        QSet<QString> present;
        for (const Item& item : table()->items()) {
            if (!isElement(item))
                continue;
            list << item.key;
            present.insert(item.key);
        }
        for (auto it = m_elements.begin(); it != m_elements.end();) {
            if (!present.contains(it.key().first)) {
                QAccessible::deleteAccessibleInterface(it.value());
                it = m_elements.erase(it);
            } else {
                ++it;
            }
        }
        return list;
    }

    mutable QHash<std::pair<QString, int>, QAccessible::Id> m_elements;
};

TableAccessible* tableOf(FlowTableView* table)
{
    return table ? static_cast<TableAccessible*>(QAccessible::queryAccessibleInterface(table)) : nullptr;
}

QAccessibleInterface* TableElement::parent() const
{
    TableAccessible* table = tableOf(m_table);
    if (!table || m_part == Part::Item)
        return table;
    return table->element(m_key, Part::Item);
}

QAccessibleInterface* TableElement::child(int index) const
{
    const Item* found = item();
    if (index != 0 || m_part != Part::Item || !found)
        return nullptr;
    const auto piece = pieceOf(*found);
    TableAccessible* table = tableOf(m_table);
    return piece && table ? table->element(m_key, *piece) : nullptr;
}

QAccessibleInterface* flowTableAccessible(const QString&, QObject* object)
{
    if (auto* table = qobject_cast<FlowTableView*>(object))
        return new TableAccessible(table);
    return nullptr;
}

}  // namespace

void installFlowTableAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(flowTableAccessible);
        return true;
    }();
    (void)installed;
}
