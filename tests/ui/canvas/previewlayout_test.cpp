#include "ui/canvas/previewlayout.h"

#include "ui/canvas/cardsize.h"

#include <QRectF>

#include "model/uuidtext.h"
#include "model/workflow.h"
#include "support/builtinregistryscope.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct Flow {
    BuiltInRegistryScope registry;
    Workflow flow{QUuid::createUuid(), QStringLiteral("called")};

    QUuid add(const QString& type = QStringLiteral("utility.log"), const AnyCodable::Map& config = {})
    {
        auto node = std::make_shared<WorkflowNode>(QUuid::createUuid(), type, QPointF(), config);
        flow.putNode(node);
        return node->id();
    }
    void connect(const QUuid& from, const QUuid& to)
    {
        flow.putConnection(Connection{QUuid::createUuid(), from, QStringLiteral("outlet_out"), to,
                                      QStringLiteral("inlet_in")});
    }
};

TEST(PreviewLayout, HashAndWaveAreTheFixedFunctions)
{
    // FNV-1a over the canonical 16 bytes: the nil UUID hashes 16 zero bytes.
    std::uint64_t expected = 14695981039346656037ULL;
    for (int i = 0; i < 16; ++i)
        expected *= 1099511628211ULL;
    EXPECT_EQ(PreviewLayout::fnv1a(QUuid()), expected);
    // Byte order matters: the canonical text order, not the struct's.
    const QUuid id = uuidFromText(QStringLiteral("00112233-4455-6677-8899-AABBCCDDEEFF"));
    std::uint64_t hash = 14695981039346656037ULL;
    for (int byte = 0; byte < 16; ++byte) {
        hash ^= static_cast<std::uint64_t>(byte * 0x11);
        hash *= 1099511628211ULL;
    }
    EXPECT_EQ(PreviewLayout::fnv1a(id), hash);
    EXPECT_NEAR(PreviewLayout::jitter(id), (2.0 * static_cast<double>(hash % 10000) / 10000 - 1) * 12, 1e-12);

    const double waves[] = {0, 52.92, -34.62, -30.28, 54.42, -5.32};
    for (int column = 0; column < 6; ++column)
        EXPECT_NEAR(PreviewLayout::wave(column), waves[column], 0.01) << column;
}

TEST(PreviewLayout, EmptyFlowGivesNothingEvenWithOverrides)
{
    Flow f;
    const auto layout = PreviewLayout::compute(f.flow, 0, 1, {{QUuid::createUuid(), QPointF(1, 2)}}, QPointF());
    EXPECT_TRUE(layout.positions.isEmpty());
}

TEST(PreviewLayout, ChainColumnsWaveAndJitter)
{
    Flow f;
    const QUuid a = f.add();
    const QUuid b = f.add();
    f.connect(a, b);
    const auto layout = PreviewLayout::compute(f.flow, 0, 1, {}, QPointF());
    EXPECT_DOUBLE_EQ(layout.positions[a].x(), 170);
    EXPECT_DOUBLE_EQ(layout.positions[a].y(), PreviewLayout::jitter(a));
    EXPECT_DOUBLE_EQ(layout.positions[b].x(), 500);
    EXPECT_NEAR(layout.positions[b].y(), 52.92 + PreviewLayout::jitter(b), 0.01);

    // The origin shifts everything; the same flow gives the same layout.
    const auto moved = PreviewLayout::compute(f.flow, 0, 1, {}, QPointF(1000, -50));
    EXPECT_DOUBLE_EQ(moved.positions[b].x(), 1500);
    EXPECT_DOUBLE_EQ(moved.positions[b].y(), layout.positions[b].y() - 50);
    EXPECT_EQ(PreviewLayout::compute(f.flow, 0, 1, {}, QPointF()), layout);
}

TEST(PreviewLayout, ViewerWidthsWidenTheNextColumn)
{
    struct Case {
        AnyCodable::Map config;
        double nextX;
    };
    const Case cases[] = {
        {{{QStringLiteral("_width"), AnyCodable(600.0)}}, 170 + 710},
        {{{QStringLiteral("_width"), AnyCodable(qint64(600))}}, 170 + 710},
        {{{QStringLiteral("_width"), AnyCodable(QStringLiteral("600"))}}, 170 + 530},
        {{}, 170 + 530},
    };
    for (const Case& c : cases) {
        Flow f;
        const QUuid viewer = f.add(QStringLiteral("utility.log_viewer"), c.config);
        const QUuid next = f.add();
        f.connect(viewer, next);
        EXPECT_DOUBLE_EQ(PreviewLayout::compute(f.flow, 0, 1, {}, QPointF()).positions[next].x(), c.nextX);
    }
}

TEST(PreviewLayout, BandsSpreadAroundTheOriginAndClamp)
{
    Flow f;
    const QUuid a = f.add();
    const double jitter = PreviewLayout::jitter(a);
    struct Case {
        qint64 index, count;
        double centre;
    };
    const Case cases[] = {{0, 3, -540}, {1, 3, 0}, {2, 3, 540}, {7, 3, 540}, {-2, 3, -540}, {0, 0, 0}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(PreviewLayout::compute(f.flow, c.index, c.count, {}, QPointF()).positions[a].y(),
                         c.centre + jitter)
            << c.index << "/" << c.count;
}

TEST(PreviewLayout, CycleFallsBackToOneColumnOrderedByIdText)
{
    Flow f;
    const QUuid a = f.add();
    const QUuid b = f.add();
    const QUuid c = f.add();
    f.connect(a, b);
    f.connect(b, c);
    f.connect(c, a);
    const auto layout = PreviewLayout::compute(f.flow, 0, 1, {}, QPointF(10, 0));
    QList<QUuid> ids = {a, b, c};
    std::sort(ids.begin(), ids.end(), [](const QUuid& l, const QUuid& r) { return uuidText(l) < uuidText(r); });
    for (int k = 0; k < 3; ++k) {
        EXPECT_DOUBLE_EQ(layout.positions[ids[k]].x(), 180);
        EXPECT_DOUBLE_EQ(layout.positions[ids[k]].y(), (k - 1) * 150 + PreviewLayout::jitter(ids[k]));
    }
}

TEST(PreviewLayout, ColumnFollowsItsSourcesAndOverridesWin)
{
    Flow f;
    // Two sources in column 0 (ordered by id text) each feeding one target:
    // the targets take their sources' order whatever their own ids say.
    const QUuid s1 = f.add();
    const QUuid s2 = f.add();
    const QUuid t1 = f.add();
    const QUuid t2 = f.add();
    f.connect(s1, t1);
    f.connect(s2, t2);
    const auto layout = PreviewLayout::compute(f.flow, 0, 1, {}, QPointF());
    const bool s1First = layout.positions[s1].y() < layout.positions[s2].y();
    EXPECT_EQ(s1First, uuidText(s1) < uuidText(s2));
    EXPECT_EQ(layout.positions[t1].y() - PreviewLayout::jitter(t1) < layout.positions[t2].y() - PreviewLayout::jitter(t2),
              s1First);

    const QUuid gone = QUuid::createUuid();
    const auto pinned =
        PreviewLayout::compute(f.flow, 0, 1, {{t1, QPointF(5, 6)}, {gone, QPointF(1, 1)}}, QPointF(100, 200));
    EXPECT_EQ(pinned.positions[t1], QPointF(105, 206));
    EXPECT_FALSE(pinned.positions.contains(gone));
    EXPECT_EQ(pinned.positions.size(), 4);
}

// A card the columns place where the user pinned another (a node added to
// the called flow after its cards were dragged) moves down clear of every
// card; cards that meet nothing pinned keep the columns' place.
TEST(PreviewLayout, ACardPlacedOnAPinnedCardMovesClearOfEveryCard)
{
    Flow f;
    const QUuid a = f.add();
    const QUuid b = f.add();
    const QUuid c = f.add();
    const QUuid d = f.add();
    f.connect(c, d);
    const QPointF origin(300, 40);
    const auto natural = PreviewLayout::compute(f.flow, 0, 1, {}, origin);
    const auto rect = [&](const PreviewLayout& layout, const QUuid& id) {
        return QRectF(layout.positions[id], measuredCardSize(*f.flow.node(id), f.flow.types()));
    };
    // The columns themselves put no card on another.
    for (const QUuid& one : {a, b, c, d})
        for (const QUuid& other : {a, b, c, d})
            ASSERT_TRUE(one == other || !rect(natural, one).intersects(rect(natural, other)));

    for (const QUuid& covered : {b, c, d}) {
        SCOPED_TRACE(uuidText(covered).toStdString());
        // A pinned a few points off the place the columns give `covered`.
        const QPointF pin = natural.positions[covered] + QPointF(15, 10);
        const auto layout = PreviewLayout::compute(f.flow, 0, 1, {{a, pin - origin}}, origin);
        EXPECT_EQ(layout.positions[a], pin);
        EXPECT_EQ(layout.positions[covered].x(), natural.positions[covered].x()) << "it stays in its column";
        EXPECT_GT(layout.positions[covered].y(), rect(layout, a).bottom());
        for (const QUuid& one : {a, b, c, d}) {
            for (const QUuid& other : {a, b, c, d})
                EXPECT_TRUE(one == other || !rect(layout, one).intersects(rect(layout, other)))
                    << uuidText(one).toStdString() << " meets " << uuidText(other).toStdString();
            if (one != a && !rect(natural, one).intersects(rect(layout, a)))
                EXPECT_EQ(layout.positions[one], natural.positions[one]) << "cards clear of the pin keep their place";
        }
    }
}

// Cards already on the canvas (the calling flow's own, another band's) are
// places taken: a card the columns put on one moves down clear of it and of
// every other card; the rest keep the columns' place.
TEST(PreviewLayout, ACardPlacedOnAnOccupiedPlaceMovesClearOfIt)
{
    Flow f;
    const QUuid a = f.add();
    const QUuid b = f.add();
    f.connect(a, b);
    const QPointF origin(300, 40);
    const auto natural = PreviewLayout::compute(f.flow, 0, 1, {}, origin);
    const auto rect = [&](const PreviewLayout& layout, const QUuid& id) {
        return QRectF(layout.positions[id], measuredCardSize(*f.flow.node(id), f.flow.types()));
    };
    // A card of the calling flow a little below and right of where b goes,
    // and a second one right under it.
    const QRectF host = rect(natural, b).translated(20, 15);
    const QRectF below(host.left(), host.bottom() + 10, 220, 80);
    const auto layout = PreviewLayout::compute(f.flow, 0, 1, {}, origin, {host, below});
    EXPECT_EQ(layout.positions[a], natural.positions[a]) << "a card clear of them keeps its place";
    EXPECT_EQ(layout.positions[b].x(), natural.positions[b].x()) << "it stays in its column";
    EXPECT_FALSE(rect(layout, b).intersects(host));
    EXPECT_FALSE(rect(layout, b).intersects(below));
    EXPECT_FALSE(rect(layout, b).intersects(rect(layout, a)));
    EXPECT_EQ(PreviewLayout::compute(f.flow, 0, 1, {}, origin, {QRectF(-500, -500, 100, 100)}), natural)
        << "an occupied place the band does not reach changes nothing";
}

} // namespace
