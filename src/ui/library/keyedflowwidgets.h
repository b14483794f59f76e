#pragma once

#include "model/workflow.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>

// The widgets of the items near the visible part of a long list (the grid's
// cards, the table's row widgets), kept by the item's key for as long as the
// item stays near and shows the same flow, so a redraw keeps hover, focus
// and running animations. A placing pass keeps() every near item, then
// sweep() releases the widgets of the items it did not keep.
template <typename Widgets>
class KeyedFlowWidgets {
public:
    using Make = std::function<Widgets(Workflow&)>;
    using Release = std::function<void(Widgets&)>;

    KeyedFlowWidgets(Make make, Release release) : m_make(std::move(make)), m_release(std::move(release)) { }

    // The widgets for `key`, made anew when it has none or had them for
    // another flow (a flow object replaced under the same id).
    Widgets& keep(const QString& key, Workflow& flow)
    {
        m_kept.insert(key);
        auto found = m_entries.find(key);
        if (found != m_entries.end() && found->flow == &flow)
            return found->widgets;
        if (found != m_entries.end())
            m_release(found->widgets);
        found = m_entries.insert(key, Entry{&flow, m_make(flow)});
        return found->widgets;
    }

    void sweep()
    {
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            if (m_kept.contains(it.key())) {
                ++it;
                continue;
            }
            m_release(it->widgets);
            it = m_entries.erase(it);
        }
        m_kept.clear();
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
};
