#include "ui/common/confettioverlay.h"

#include "catalog/nodetypedefinition.h"
#include "platform/reducemotionprovider.h"

#include "support/manualtimeoutscheduler.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(ConfettiTest, SeededPiecesAreReproducible)
{
    // Piece 0 of seed 1, worked out apart from this code.
    const std::vector<ConfettiRain::Piece> pieces = ConfettiRain::makePieces(1, 6);
    ASSERT_EQ(pieces.size(), 900u);
    EXPECT_EQ(pieces.capacity(), 900u);
    const ConfettiRain::Piece& first = pieces.front();
    EXPECT_NEAR(first.xFraction, 0.509407, 1e-6);
    EXPECT_NEAR(first.delay, 0.842867, 1e-6);
    EXPECT_NEAR(first.speed, 339.5445, 1e-4);
    EXPECT_NEAR(first.size, 9.9772, 1e-4);
    EXPECT_NEAR(first.spinRate, 4.21574, 1e-5);
    EXPECT_NEAR(first.spinPhase, 0.41104, 1e-5);

    const std::vector<ConfettiRain::Piece> again = ConfettiRain::makePieces(1, 6);
    const std::vector<ConfettiRain::Piece> other = ConfettiRain::makePieces(2, 6);
    bool differs = false;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        EXPECT_EQ(pieces[i].xFraction, again[i].xFraction);
        EXPECT_EQ(pieces[i].spinRate, again[i].spinRate);
        EXPECT_EQ(pieces[i].colorIndex, int(i % 6));
        EXPECT_GE(pieces[i].delay, 0);
        EXPECT_LE(pieces[i].delay, 1.3);
        EXPECT_GE(std::abs(pieces[i].spinRate), 2);
        EXPECT_LE(std::abs(pieces[i].spinRate), 6);
        differs = differs || pieces[i].xFraction != other[i].xFraction;
    }
    EXPECT_TRUE(differs);
    // Both spins occur.
    EXPECT_TRUE(std::any_of(pieces.begin(), pieces.end(), [](const auto& p) { return p.spinRate < 0; }));
    EXPECT_TRUE(std::any_of(pieces.begin(), pieces.end(), [](const auto& p) { return p.spinRate > 0; }));
}

TEST(ConfettiTest, DefaultPaletteIsTheCategoriesWithoutUtility)
{
    const QList<QColor>& palette = ConfettiOverlay::defaultPalette();
    const QList<NodeCategory> order = {NodeCategory::Trigger, NodeCategory::Emitter, NodeCategory::Condition,
                                       NodeCategory::Transformer, NodeCategory::Action, NodeCategory::Ai};
    ASSERT_EQ(palette.size(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(palette[i], nodeCategoryColor(order[i]));
    EXPECT_FALSE(palette.contains(nodeCategoryColor(NodeCategory::Utility)));
}

TEST(ConfettiTest, FramesFallAndFade)
{
    const ConfettiRain rain(7, {Qt::red});
    QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    EXPECT_EQ(rain.paint(painter, image.size(), 0), 0);  // nothing before the first delay
    const int midway = rain.paint(painter, image.size(), 0.9);
    EXPECT_GT(midway, 100);
    EXPECT_LT(midway, 900);
    EXPECT_EQ(rain.paint(painter, image.size(), 3.2), 0);  // all fallen past the bottom
}

struct ConfettiFixture : ::testing::Test {
    ManualTimeoutScheduler scheduler;
    FixedReduceMotionProvider motion;
    QWidget host;
    ConfettiOverlay* overlay = new ConfettiOverlay(UiClock{[this] { return scheduler.now(); }, &scheduler}, motion, &host);
};

TEST_F(ConfettiFixture, BurstsReplaceEachOtherAndALateFinishKeepsTheNewer)
{
    host.resize(600, 400);
    auto* button = new QPushButton("Beneath", &host);
    button->setGeometry(10, 10, 100, 30);
    host.show();

    overlay->setTrigger(0);
    overlay->setTrigger(-3);
    EXPECT_FALSE(overlay->activeBurst());
    EXPECT_FALSE(overlay->isVisible());

    overlay->setTrigger(1);
    EXPECT_EQ(overlay->activeBurst(), 1);
    EXPECT_EQ(overlay->rain()->palette(), ConfettiOverlay::defaultPalette());
    EXPECT_EQ(overlay->geometry(), host.rect());
    // Clicks reach the controls beneath while it falls.
    EXPECT_EQ(host.childAt(button->geometry().center()), button);
    overlay->setTrigger(0);  // ignored: the burst goes on
    EXPECT_EQ(overlay->activeBurst(), 1);

    // Burst 1 is over and its finish is queued when burst 2 begins: the late
    // finish leaves burst 2 alone.
    scheduler.advance(3.25);
    EXPECT_EQ(overlay->activeBurst(), 1);
    const QList<QColor> own = {Qt::darkGreen};
    overlay->setTrigger(2, own);  // restarts from the top with the new seed
    EXPECT_EQ(overlay->activeBurst(), 2);
    EXPECT_EQ(overlay->rain()->seed(), 2u);
    EXPECT_EQ(overlay->rain()->palette(), own);
    EXPECT_NEAR(overlay->elapsed(), 0, 1e-9);
    QCoreApplication::processEvents();
    EXPECT_EQ(overlay->activeBurst(), 2);

    scheduler.advance(3.3);
    EXPECT_EQ(overlay->activeBurst(), 2);  // the finish is queued, never run from a frame
    QCoreApplication::processEvents();
    EXPECT_FALSE(overlay->activeBurst());
    EXPECT_FALSE(overlay->isVisible());
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST_F(ConfettiFixture, NothingFallsWithReducedMotion)
{
    motion.setReduceMotion(true);
    overlay->setTrigger(4);
    EXPECT_FALSE(overlay->activeBurst());
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

}  // namespace
