// The collapse box the sidebar and the inspector share: while it moves, a
// sliding box carries its content on its bottom edge and an uncovering one
// keeps it at the top; a box given another clock mid-move lands at once.
#include "ui/common/collapsebox.h"

#include "support/manualtimeoutscheduler.h"

#include <QCoreApplication>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

struct CollapseBoxTest : ::testing::Test {
    CollapseBoxTest() { window.setFixedWidth(200); }

    CollapseBox* add(CollapseBox::Entry entry)
    {
        // Rows 80 px high in all.
        auto* content = new QWidget;
        auto* rows = new QVBoxLayout(content);
        rows->setContentsMargins(0, 0, 0, 0);
        auto* row = new QWidget;
        row->setFixedHeight(80);
        rows->addWidget(row);
        auto* box = new CollapseBox(content, clock, entry);
        box->setRevealed(false);
        column->addWidget(box);
        column->addStretch(1);
        window.show();
        settle();
        return box;
    }

    // A size change climbs one parent per round of posted layout requests.
    static void settle()
    {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }

    QWidget window;
    QVBoxLayout* column = new QVBoxLayout(&window);
    ManualTimeoutScheduler frames;
    UiClock clock{[this] { return frames.now(); }, &frames};
};

TEST_F(CollapseBoxTest, SlidingCarriesTheContentOnTheBottomEdgeAndUncoveringKeepsItAtTheTop)
{
    for (const auto entry : {CollapseBox::Entry::slide, CollapseBox::Entry::uncover}) {
        const bool slide = entry == CollapseBox::Entry::slide;
        SCOPED_TRACE(slide ? "slide" : "uncover");
        while (QLayoutItem* item = column->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        CollapseBox* box = add(entry);
        EXPECT_TRUE(box->isHidden());
        box->reveal(true, 0.2, true, false);
        frames.advance(6 * UiTween::kFrameSeconds);
        settle();
        ASSERT_TRUE(box->isAnimating());
        const int shown = box->height();
        EXPECT_GT(shown, 10);
        EXPECT_LT(shown, 70);
        EXPECT_EQ(box->content()->height(), 80) << "the content keeps its height";
        EXPECT_EQ(box->content()->y(), slide ? shown - 80 : 0);
        frames.advance(0.2);
        settle();
        EXPECT_FALSE(box->isAnimating());
        EXPECT_EQ(box->height(), 80);
        EXPECT_EQ(box->content()->y(), 0) << "at rest the content sits at the top";
    }
}

TEST_F(CollapseBoxTest, AnotherClockMidMoveLandsAtTheEnd)
{
    CollapseBox* box = add(CollapseBox::Entry::uncover);
    box->reveal(true, 0.2, true, true);
    frames.advance(0.1);
    ASSERT_TRUE(box->isAnimating());
    box->setClock(clock);
    EXPECT_FALSE(box->isAnimating());
    EXPECT_EQ(box->heightFraction(), 1);
    EXPECT_EQ(box->opacity(), 1);

    bool done = false;
    box->reveal(false, 0.2, true, false, [&] { done = true; });
    frames.advance(0.1);
    box->setClock(clock);
    EXPECT_TRUE(done);
    EXPECT_EQ(box->heightFraction(), 0);
    EXPECT_TRUE(box->isHidden());
    EXPECT_EQ(frames.pendingCount(), 0);
}

}  // namespace

// Each run asks the sidebar's "Running now" box to show again while it shows:
// that schedules no frame, so nothing wakes the window between runs.
TEST_F(CollapseBoxTest, RevealingAShownBoxAgainSchedulesNoFrame)
{
    CollapseBox* box = add(CollapseBox::Entry::slide);
    box->reveal(true, 0.25, true, true);
    frames.advance(1.0);
    ASSERT_FALSE(box->isAnimating());
    ASSERT_EQ(frames.pendingCount(), 0);

    bool done = false;
    box->reveal(true, 0.25, true, true, [&done] { done = true; });
    EXPECT_FALSE(box->isAnimating());
    EXPECT_EQ(frames.pendingCount(), 0);
    EXPECT_TRUE(done);
    EXPECT_TRUE(box->isVisible());
}
