#include "ui/library/keyedflowwidgets.h"

#include "model/workflow.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// Widgets are numbers here; the cache's owner counts what it made and
// released, and a release may call back into the cache as a real one does
// (the focus moves, the scroll area scrolls, the list places its widgets).
struct WidgetCache {
    WidgetCache()
        : cache([this](Workflow&) { return ++made; },
                [this](int& widget) {
                    ++releases[widget];
                    if (onRelease)
                        onRelease();
                })
    {
    }

    // One placing pass: keeps `keys` (each showing its flow), then sweeps.
    void pass(const QStringList& keys)
    {
        for (const QString& key : keys)
            cache.keep(key, *flows.at(key));
        cache.sweep();
    }
    Workflow& flow(const QString& key)
    {
        auto& slot = flows[key];
        if (!slot)
            slot = std::make_unique<Workflow>(QUuid::createUuid(), key);
        return *slot;
    }
    QStringList keys() const
    {
        QStringList keys;
        cache.forEach([&keys](const QString& key, int) { keys << key; });
        keys.sort();
        return keys;
    }
    // Every widget made is either kept or was released exactly once.
    void expectEachReleasedOnce() const
    {
        qsizetype released = 0;
        for (const auto& [widget, count] : releases) {
            EXPECT_EQ(count, 1) << "widget " << widget;
            ++released;
        }
        EXPECT_EQ(released + cache.size(), made);
    }

    std::map<QString, std::unique_ptr<Workflow>> flows;
    int made = 0;
    std::map<int, int> releases;
    std::function<void()> onRelease;
    KeyedFlowWidgets<int> cache;
};

// A release that lays the list out again (a nested keep and sweep, with other
// keys near now) sees a whole table and leaves the nested pass's widgets.
TEST(KeyedFlowWidgets, AReleaseMayPlaceTheWidgetsAgain)
{
    struct Case {
        const char* name;
        QStringList before, outer, nested, after;
    };
    const Case cases[] = {
        {"the same keys near", {"a", "b", "c", "d"}, {"a", "b"}, {"a", "b"}, {"a", "b"}},
        {"scrolled on", {"a", "b", "c", "d"}, {"a", "b"}, {"b", "e", "f", "g"}, {"b", "e", "f", "g"}},
        {"scrolled back", {"a", "b", "c", "d"}, {"e"}, {"a", "b", "c"}, {"a", "b", "c"}},
        {"nothing near", {"a", "b", "c"}, {}, {}, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        WidgetCache widgets;
        for (const char* key : {"a", "b", "c", "d", "e", "f", "g"})
            widgets.flow(key);
        widgets.pass(test.before);
        bool nested = false;
        widgets.onRelease = [&] {
            if (std::exchange(nested, true))
                return;
            widgets.pass(test.nested);
        };
        widgets.pass(test.outer);
        EXPECT_TRUE(nested);
        EXPECT_EQ(widgets.keys(), test.after);
        widgets.expectEachReleasedOnce();
    }
}

// A flow object replaced under its key (a reload, an edit) gets new widgets;
// the old ones are released once, after the pass, even when that release
// places the widgets again and even when the new flow sits where the freed
// one was.
TEST(KeyedFlowWidgets, AReplacedFlowGetsNewWidgetsAfterThePass)
{
    WidgetCache widgets;
    widgets.flow("a");
    widgets.flow("b");
    widgets.pass({"a", "b"});
    ASSERT_EQ(widgets.made, 2);

    widgets.flows["a"] = std::make_unique<Workflow>(QUuid::createUuid(), QStringLiteral("a again"));
    int nestedPasses = 0;
    widgets.onRelease = [&] {
        if (++nestedPasses == 1)
            widgets.pass({"a", "b"});
    };
    int& kept = widgets.cache.keep("a", *widgets.flows.at("a"));
    EXPECT_EQ(kept, 3) << "new widgets for the new flow";
    EXPECT_TRUE(widgets.releases.empty()) << "nothing is released inside the pass";
    widgets.cache.keep("b", *widgets.flows.at("b"));
    widgets.cache.sweep();
    EXPECT_EQ(nestedPasses, 1);
    EXPECT_EQ(widgets.keys(), (QStringList{"a", "b"}));
    EXPECT_EQ(widgets.releases, (std::map<int, int>{{1, 1}}));
    widgets.expectEachReleasedOnce();

    // Flows freed and made again, many times over: a new flow at a freed
    // one's address is a new flow all the same.
    widgets.onRelease = {};
    for (int round = 0; round < 20; ++round) {
        widgets.flows["b"].reset();
        widgets.flow("b");
        const int before = widgets.made;
        widgets.pass({"a", "b"});
        EXPECT_EQ(widgets.made, before + 1);
    }
    widgets.expectEachReleasedOnce();
}

}  // namespace
