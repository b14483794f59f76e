#pragma once

#include "model/workflow.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

// The widgets of the items near the visible part of a long list (the grid's
// cards, the table's row widgets), kept by the item's key for as long as the
// item stays near and shows the same flow, so a redraw keeps hover, focus
// and running animations. A placing pass keeps() every near item, then
// sweep() releases the widgets of the items it did not keep.
//
// A release may call back into the list: hiding the focused card moves the
// focus, the scroll area scrolls to the newly focused card and the list
// places its widgets again, a nested keep() and sweep(). So widgets are only
// ever released once they are out of the table, after its walk has ended,
// and a pass's releases happen together at the end of its sweep().
template <typename Widgets>
class KeyedFlowWidgets {
public:
    using Make = std::function<Widgets(Workflow&)>;
    using Release = std::function<void(Widgets&)>;

    KeyedFlowWidgets(Make make, Release release) : m_make(std::move(make)), m_release(std::move(release)) { }

    // The widgets for `key`, made anew when it has none or had them for
    // another flow (a flow object replaced under the same id); the replaced
    // widgets are released by the next sweep(). The reference holds until
    // the next keep() or sweep().
    Widgets& keep(const QString& key, Workflow& flow)
    {
        m_kept.insert(key);
        if (auto found = m_entries.find(key); found != m_entries.end()) {
            if (found->flow == &flow)
                return found->widgets;
            m_released.push_back(std::move(found->widgets));
            m_entries.erase(found);
        }
        Widgets made = m_make(flow);
        return m_entries.insert(key, Entry{&flow, std::move(made)})->widgets;
    }

    void sweep()
    {
        std::vector<Widgets> released = std::exchange(m_released, {});
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            if (m_kept.contains(it.key())) {
                ++it;
                continue;
            }
            released.push_back(std::move(it->widgets));
            it = m_entries.erase(it);
        }
        m_kept.clear();
        for (Widgets& widgets : released)
            m_release(widgets);
    }

    qsizetype size() const { return m_entries.size(); }

    template <typename Visit>
    void forEach(Visit visit) const
    {
        for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
            visit(it.key(), it->widgets);
    }

private:
    struct Entry {
        // A flow freed meanwhile reads as null, never as a new flow that
        // happens to sit at the same address.
        QPointer<Workflow> flow;
        Widgets widgets;
    };
    Make m_make;
    Release m_release;
    QHash<QString, Entry> m_entries;
    QSet<QString> m_kept;
    // Replaced by keep() since the last sweep(), released by the next.
    std::vector<Widgets> m_released;
};
