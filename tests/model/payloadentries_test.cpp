#include "model/payload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <thread>
#include <vector>

// What the shared tree structure behind Payload could break: copies seeing
// each other's changes, key order after many changes, and equality between
// payloads holding the same entries in differently shaped trees. The
// payload's own behaviour is pinned by payload_test.cpp.
namespace {

using PV = PayloadValue;

QString keyOf(int i)
{
    return QStringLiteral("k%1").arg(i, 4, 10, QLatin1Char('0'));
}

PayloadMap plainMap(int count, const QString& tag)
{
    PayloadMap map;
    for (int i = 0; i < count; ++i)
        map.insert(keyOf(i), PV::string(tag + QString::number(i)));
    return map;
}

void expectSame(const PayloadEntries& entries, const PayloadMap& reference)
{
    ASSERT_TRUE(entries.isWellFormed());
    ASSERT_EQ(entries.size(), reference.size());
    EXPECT_EQ(entries.keys(), reference.keys());
    EXPECT_EQ(entries.values(), reference.values());
    EXPECT_TRUE(entries == reference);
    // Backwards too: stepping back across leaves visits the same keys.
    QStringList backwards;
    for (auto it = entries.constEnd(); it != entries.constBegin();)
        backwards.prepend((--it).key());
    EXPECT_EQ(backwards, reference.keys());
}

TEST(PayloadEntries, KeyOrderAfterManyChanges)
{
    // Random sets, merges, removals and takes against QMap, for several
    // seeds and key ranges (a small range keeps hitting the same keys, a
    // large one grows deep trees that then shrink).
    for (const int range : { 20, 300, 5000 }) {
        std::mt19937 rng { unsigned(range) };
        PayloadEntries entries;
        PayloadMap reference;
        for (int step = 0; step < 6000; ++step) {
            const QString key = keyOf(int(rng() % unsigned(range)));
            switch (rng() % 5) {
            case 0:
            case 1:
                entries.insert(key, PV::number(step));
                reference.insert(key, PV::number(step));
                break;
            case 2: {
                PayloadMap other;
                for (int j = 0; j < 5; ++j)
                    other.insert(keyOf(int(rng() % unsigned(range))), PV::boolean(j % 2));
                entries = Payload(entries).merging(Payload(other)).data;
                for (auto it = other.cbegin(); it != other.cend(); ++it)
                    reference.insert(it.key(), it.value());
                break;
            }
            case 3:
                EXPECT_EQ(entries.remove(key), reference.remove(key));
                break;
            default:
                EXPECT_EQ(entries.take(key), reference.take(key));
                break;
            }
            if (step % 997 == 0)
                expectSame(entries, reference);
        }
        expectSame(entries, reference);
        // Emptied entry by entry, the tree stays well formed to the end.
        for (const QString& key : reference.keys()) {
            entries.remove(key);
            ASSERT_TRUE(entries.isWellFormed()) << key.toStdString();
        }
        EXPECT_TRUE(entries.isEmpty());
        EXPECT_EQ(entries.depth(), 0);
    }
}

TEST(PayloadEntries, BuiltAndChangedTreesWithTheSameEntriesAreEqual)
{
    // One payload made in one go from a map, the other grown key by key from
    // an unrelated start, with a detour of extra keys added and removed: the
    // trees differ in shape, the payloads not.
    const PayloadMap map = plainMap(700, QStringLiteral("v"));
    const Payload flat(map);
    Payload grown { { QStringLiteral("zz-extra"), PV::null() } };
    for (int i = 699; i >= 0; --i)
        grown = grown.merging(Payload { { keyOf(i), PV::string(QStringLiteral("v") + QString::number(i)) } });
    for (int i = 0; i < 300; ++i)
        grown.data.insert(QStringLiteral("detour%1").arg(i), PV::number(i));
    for (int i = 0; i < 300; ++i)
        grown.data.remove(QStringLiteral("detour%1").arg(i));
    grown.data.remove(QStringLiteral("zz-extra"));

    EXPECT_EQ(flat, grown);
    EXPECT_EQ(grown, flat);
    EXPECT_EQ(flat.keyValueLines(), grown.keyValueLines());
    EXPECT_EQ(flat.encodedJson(), grown.encodedJson());
    EXPECT_EQ(flat.jsonText(), grown.jsonText());
    EXPECT_EQ(grown.data.toMap(), map);

    grown.data.insert(keyOf(350), PV::string(QStringLiteral("changed")));
    EXPECT_NE(flat, grown);
    EXPECT_EQ(flat.data.value(keyOf(350)), PV::string(QStringLiteral("v350")));
}

TEST(PayloadEntries, CopiesNeverSeeEachOthersChanges)
{
    // Every way of changing a payload, applied to a copy of a large shared
    // one: the original and the other copies keep their entries.
    const Payload original(plainMap(500, QStringLiteral("o")));
    using Change = void (*)(Payload&);
    const Change changes[] = {
        [](Payload& p) { p.data.insert(keyOf(10), PV::number(-1)); },
        [](Payload& p) { p.data.insert(QStringLiteral("new"), PV::number(-1)); },
        [](Payload& p) { p.data.remove(keyOf(20)); },
        [](Payload& p) { (void)p.data.take(keyOf(499)); },
        [](Payload& p) { p.data[keyOf(30)] = PV::number(-1); },
        [](Payload& p) { p.data[QStringLiteral("other")] = PV::number(-1); },
        [](Payload& p) {
            for (auto it = p.data.begin(); it != p.data.end(); ++it)
                it.value() = PV::number(-1);
        },
        [](Payload& p) { *p.data.find(keyOf(40)) = PV::number(-1); },
        [](Payload& p) {
            for (int i = 0; i < 500; i += 3)
                p.data.remove(keyOf(i));
        },
        [](Payload& p) { p.data.clear(); },
        [](Payload& p) { p = p.merging(Payload { { keyOf(50), PV::number(-1) } }); },
    };
    std::vector<Payload> copies;
    for (const Change change : changes) {
        Payload copy = original;
        change(copy);
        EXPECT_NE(copy, original);
        copies.push_back(copy);
    }
    EXPECT_EQ(original, Payload(plainMap(500, QStringLiteral("o"))));
    ASSERT_TRUE(original.data.isWellFormed());
    for (size_t i = 0; i < copies.size(); ++i) {
        Payload again = original;
        changes[i](again);
        EXPECT_EQ(copies[i], again) << "change " << i;
    }
}

TEST(PayloadEntries, CopiesChangedOnManyThreadsAtOnce)
{
    // Node tasks on different threads take copies of one payload and change
    // them while others read the original; run under ThreadSanitizer this
    // also shows the sharing is free of races.
    const Payload original(plainMap(2000, QStringLiteral("o")));
    constexpr int threads = 8;
    std::vector<Payload> results(threads);
    std::vector<bool> originalIntact(threads, false);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            Payload mine = original;
            for (int round = 0; round < 200; ++round) {
                const QString key = keyOf((round * 37 + t * 101) % 2000);
                mine.data.insert(key, PV::number(t));
                Payload passedOn = mine;   // a copy handed on, changed again
                passedOn.data.remove(keyOf(round));
                mine = passedOn.merging(Payload { { QStringLiteral("t%1").arg(t), PV::number(round) } });
            }
            originalIntact[size_t(t)] = original.data.value(keyOf(1999)) == PV::string(QStringLiteral("o1999"))
                && original.size() == 2000;
            results[size_t(t)] = mine;
        });
    }
    for (std::thread& worker : workers)
        worker.join();
    for (int t = 0; t < threads; ++t) {
        EXPECT_TRUE(originalIntact[size_t(t)]);
        PayloadMap expected = plainMap(2000, QStringLiteral("o"));
        for (int round = 0; round < 200; ++round) {
            expected.insert(keyOf((round * 37 + t * 101) % 2000), PV::number(t));
            expected.remove(keyOf(round));
            expected.insert(QStringLiteral("t%1").arg(t), PV::number(round));
        }
        expectSame(results[size_t(t)].data, expected);
    }
    EXPECT_EQ(original, Payload(plainMap(2000, QStringLiteral("o"))));
}

TEST(PayloadEntries, FindsAndBoundsAcrossLeaves)
{
    PayloadEntries entries(plainMap(100, QStringLiteral("x")));
    ASSERT_GE(entries.depth(), 2);
    EXPECT_EQ(entries.constFind(keyOf(57)).value(), PV::string(QStringLiteral("x57")));
    EXPECT_EQ(entries.constFind(QStringLiteral("k0057a")), entries.constEnd());
    EXPECT_EQ(entries.lowerBound(QStringLiteral("k0057a")).key(), keyOf(58));
    EXPECT_EQ(entries.lowerBound(QStringLiteral("zzz")), entries.constEnd());
    EXPECT_EQ(entries.firstKey(), keyOf(0));
    EXPECT_EQ(entries.lastKey(), keyOf(99));
    EXPECT_EQ(std::distance(entries.constBegin(), entries.constEnd()), 100);
    EXPECT_EQ(entries.lookup(QStringLiteral("absent")), nullptr);
    QStringList keys;
    for (auto [key, value] : entries.asKeyValueRange()) {
        EXPECT_EQ(value, PV::string(QStringLiteral("x") + QString::number(key.mid(1).toInt()))) << key.toStdString();
        keys.append(key);
    }
    EXPECT_EQ(keys, entries.keys());
}

} // namespace
