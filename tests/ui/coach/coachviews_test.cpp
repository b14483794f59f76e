#include "platform/notificationcenter.h"
#include "platform/preferences.h"
#include "platform/reducemotionprovider.h"
#include "ui/coach/coachoverlay.h"
#include "ui/coach/coachtourcontroller.h"
#include "ui/coach/coachwindow.h"
#include "ui/common/coachanchor.h"
#include "ui/common/onboardingmanager.h"
#include "model/workflow.h"

#include "support/manualtimeoutscheduler.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

void flush()
{
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

TEST(CoachOverlayTest, CardCenterBesideTheElement)
{
    const QSizeF wide(1000, 700);
    struct Case {
        const char* what;
        std::optional<QRectF> element;
        QSizeF size;
        QPointF center;
    };
    const Case cases[] = {
        {"no element: the middle", std::nullopt, wide, {500, 350}},
        {"near the left edge", QRectF(0, 100, 20, 30), wide, {194, 100 + 30 + 12 + 105}},
        {"near the right edge", QRectF(980, 100, 20, 30), wide, {806, 247}},
        {"no room below: above", QRectF(400, 560, 200, 40), wide, {500, 443}},
        {"room neither below nor above: the middle", QRectF(400, 200, 200, 300), wide, {500, 350}},
        {"a window narrower than the card hugs the left limit", QRectF(100, 0, 10, 10), QSizeF(300, 700),
         {194, 10 + 12 + 105}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CoachOverlay::cardCenter(c.element, c.size), c.center) << c.what;
}

TEST(CoachCardTest, DotsLightUpToTheCurrentStep)
{
    EXPECT_EQ(StepProgressDots(0, 6).litCount(), 0);
    EXPECT_EQ(StepProgressDots(1, 6).litCount(), 1);
    EXPECT_EQ(StepProgressDots(7, 6).litCount(), 6);
    EXPECT_EQ(StepProgressDots(3, 6).sizeHint(), QSize(6 * 7 + 5 * 5, 7));
}

TEST(CoachCardTest, KeysActOnlyWhileNoTextFieldHasFocus)
{
    QWidget window;
    window.resize(800, 600);
    auto* field = new QLineEdit(&window);
    field->setGeometry(10, 10, 200, 24);
    auto* plain = new QPushButton("Elsewhere", &window);
    plain->setGeometry(10, 40, 100, 24);
    int started = 0, skipped = 0, shown = 0, done = 0;
    auto* card = new CoachWindow(CoachWindow::Variant::welcome([&] { ++started; }, [&] { ++skipped; }), &window);
    card->move(200, 200);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    plain->setFocus();
    QTest::keyClick(plain, Qt::Key_Return);
    QTest::keyClick(plain, Qt::Key_Escape);
    EXPECT_EQ(started, 1);
    EXPECT_EQ(skipped, 1);

    // Typing in a field keeps its keys: the inspector's Escape never skips.
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Escape);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(skipped, 1);
    EXPECT_EQ(started, 1);

    // A step's card: Escape skips, Return does nothing (Show me how has no key).
    card->setVariant(CoachWindow::Variant::action(2, 6, "Title", "Body", [&] { ++shown; }, [&] { ++skipped; }));
    plain->setFocus();
    QTest::keyClick(plain, Qt::Key_Return);
    QTest::keyClick(plain, Qt::Key_Escape);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(skipped, 2);
    QTest::mouseClick(card->primaryButton(), Qt::LeftButton);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(card->headingLabel()->text(), "STEP 2 OF 6");
    EXPECT_EQ(card->dots()->litCount(), 2);

    card->setVariant(CoachWindow::Variant::end([&] { ++done; }));
    QTest::keyClick(plain, Qt::Key_Escape);
    QTest::keyClick(plain, Qt::Key_Return);
    EXPECT_EQ(done, 1);
    EXPECT_EQ(skipped, 2);
    EXPECT_FALSE(card->secondaryButton());
    EXPECT_EQ(card->bodyLabel()->text(),
              QString::fromUtf8("Press Ctrl+Shift+N to start another, or Help \u2192 Show Welcome to do this again."));
}

TEST(CoachCardTest, ALongBodyMakesTheCardTallerNotWider)
{
    CoachWindow card(CoachWindow::Variant::action(1, 6, "Title", "Short.", {}, {}));
    const QSize shortCard = card.cardSize();
    EXPECT_EQ(shortCard.width(), 340);
    card.setVariant(CoachWindow::Variant::action(1, 6, "Title", QString("A long body text. ").repeated(30), {}, {}));
    EXPECT_EQ(card.cardSize().width(), 340);
    EXPECT_GT(card.cardSize().height(), shortCard.height() + 60);
}

struct OverlayFixture : ::testing::Test {
    OverlayFixture()
    {
        host.resize(1000, 700);
        beneath = new QPushButton("Beneath", &host);
        beneath->setGeometry(20, 20, 120, 30);
        inspector = new QWidget(&host);
        inspector->setGeometry(700, 100, 280, 300);
        setCoachAnchor(inspector, CoachAnchorID::InspectorPane);
        overlay = std::make_unique<CoachOverlay>(
            &host, CoachOverlay::Dependencies{coach, UiClock{[this] { return scheduler.now(); }, &scheduler}, motion},
            [this](CoachStep step) { asked << coachStepRawValue(step); });
        host.show();
        flush();
    }

    QPointF cardCenter() const { return QRectF(overlay->card()->cardGeometry()).center(); }

    QTemporaryDir dir;
    Preferences preferences{std::make_unique<QSettings>(dir.filePath("p.ini"), QSettings::IniFormat)};
    OnboardingManager onboarding{preferences};
    ManualTimeoutScheduler scheduler;
    NotificationCenter center;
    CoachTourController coach{onboarding, scheduler, center};
    FixedReduceMotionProvider motion;
    QWidget host;
    QPushButton* beneath;
    QWidget* inspector;
    std::unique_ptr<CoachOverlay> overlay;
    QList<int> asked;
};

TEST_F(OverlayFixture, DimmedCardsPassClicksThroughAndTakeTheirOwn)
{
    EXPECT_FALSE(overlay->layer()->isVisible());
    EXPECT_FALSE(overlay->card()->isVisible());
    QSignalSpy clicked(beneath, &QPushButton::clicked);
    QTest::mouseClick(beneath, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);

    coach.start();
    ASSERT_TRUE(overlay->layer()->isVisible());
    EXPECT_TRUE(overlay->layer()->isDimmed());
    EXPECT_EQ(cardCenter(), QPointF(500, 350));
    // The click lands where the dimming is: the window beneath takes it.
    const QPoint onButton = beneath->geometry().center();
    EXPECT_EQ(host.childAt(onButton), beneath);
    QTest::mouseClick(&host, Qt::LeftButton, {}, onButton);
    QTest::mouseClick(host.childAt(onButton), Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 2);

    // The card's buttons are its own.
    const QPoint start = overlay->card()->primaryButton()->mapTo(&host, overlay->card()->primaryButton()->rect().center());
    EXPECT_EQ(host.childAt(start), overlay->card()->primaryButton());
    QTest::mouseClick(overlay->card()->primaryButton(), Qt::LeftButton);
    EXPECT_EQ(coach.current(), CoachState::action(CoachStep::OpenNewFlow));
    EXPECT_FALSE(overlay->layer()->isDimmed());
    // The new card, built while shown, has its height at once.
    EXPECT_GT(overlay->card()->cardSize().height(), 100);

    coach.setCurrent(CoachState::End);
    overlay->finishAnimations();
    EXPECT_TRUE(overlay->layer()->isDimmed());
    QTest::mouseClick(overlay->card()->primaryButton(), Qt::LeftButton);
    EXPECT_EQ(coach.current(), CoachState::Dormant);
    EXPECT_TRUE(onboarding.hasSeenOnboarding());
    EXPECT_FALSE(overlay->card()->isVisible());
}

TEST_F(OverlayFixture, StepCardsStandBesideTheirElementWithARing)
{
    coach.setCurrent(CoachState::action(CoachStep::ConfigureNotification));
    ASSERT_TRUE(overlay->anchorRect());
    EXPECT_EQ(*overlay->anchorRect(), QRectF(700, 100, 280, 300));
    EXPECT_EQ(overlay->layer()->ring(), QRectF(700, 100, 280, 300));
    EXPECT_EQ(cardCenter(), CoachOverlay::cardCenter(QRectF(700, 100, 280, 300), QSizeF(1000, 700)));
    EXPECT_EQ(overlay->card()->headingLabel()->text(), "STEP 5 OF 6");

    // The element moves: the ring and card follow.
    inspector->move(600, 50);
    flush();
    EXPECT_EQ(overlay->layer()->ring(), QRectF(600, 50, 280, 300));
    // A second, later publisher wins; hiding it hands the ring back.
    auto* later = new QWidget(&host);
    later->setGeometry(100, 400, 200, 100);
    setCoachAnchor(later, CoachAnchorID::InspectorPane);
    later->show();
    flush();
    EXPECT_EQ(overlay->layer()->ring(), QRectF(100, 400, 200, 100));
    later->hide();
    flush();
    EXPECT_EQ(overlay->layer()->ring(), QRectF(600, 50, 280, 300));

    // Scrolled out of what its parent shows: nothing to ring; partly out:
    // the part in view.
    auto* list = new QWidget(&host);
    list->setGeometry(50, 100, 200, 300);
    auto* card = new QWidget(list);
    card->setGeometry(0, 280, 200, 60);
    setCoachAnchor(card, CoachAnchorID::InspectorPane);
    list->show();
    flush();
    EXPECT_EQ(overlay->layer()->ring(), QRectF(50, 380, 200, 20));
    card->move(0, 320);
    flush();
    EXPECT_FALSE(overlay->layer()->ring());
    EXPECT_EQ(cardCenter(), QPointF(500, 350));
    delete list;
    flush();

    // "Show me how" asks for this step.
    QTest::mouseClick(overlay->card()->primaryButton(), Qt::LeftButton);
    EXPECT_EQ(asked, QList<int>{5});

    // No publisher for the step: centred, no ring.
    coach.setCurrent(CoachState::action(CoachStep::ConnectNodes));
    overlay->finishAnimations();
    EXPECT_FALSE(overlay->layer()->ring());
    EXPECT_EQ(cardCenter(), QPointF(500, 350));
    // An element that goes away takes its ring with it.
    coach.setCurrent(CoachState::action(CoachStep::ConfigureNotification));
    overlay->finishAnimations();
    EXPECT_TRUE(overlay->layer()->ring());
    delete inspector;
    flush();
    EXPECT_FALSE(overlay->layer()->ring());
    EXPECT_EQ(cardCenter(), QPointF(500, 350));
}

TEST_F(OverlayFixture, CardSlidesOnASpringAndTheRingBreathes)
{
    coach.setCurrent(CoachState::action(CoachStep::ConnectNodes));
    EXPECT_EQ(cardCenter(), QPointF(500, 350));
    coach.setCurrent(CoachState::action(CoachStep::ConfigureNotification));
    const QPointF target = CoachOverlay::cardCenter(QRectF(700, 100, 280, 300), QSizeF(1000, 700));
    EXPECT_EQ(cardCenter(), QPointF(500, 350));  // it has not moved yet
    scheduler.advance(0.1);
    const QPointF midway = cardCenter();
    EXPECT_GT(midway.x(), 500);
    EXPECT_LT(midway.x(), target.x() + 20);
    scheduler.advance(CoachOverlay::springDurationMs() / 1000.0);
    EXPECT_EQ(cardCenter(), target);

    // The ring eases between its two looks for ever.
    const CoachPulseRing::Look first = CoachPulseRing::look(0, false);
    EXPECT_DOUBLE_EQ(first.opacity, 0.85);
    const CoachPulseRing::Look far = CoachPulseRing::look(1.2, false);
    EXPECT_NEAR(far.opacity, 0.45, 1e-9);
    EXPECT_NEAR(far.scale, 1.06, 1e-9);
    EXPECT_NEAR(CoachPulseRing::look(2.4, false).opacity, 0.85, 1e-9);
    EXPECT_NEAR(CoachPulseRing::look(1.2, true).opacity, 0.85, 1e-9);
    EXPECT_GT(scheduler.pendingCount(), 0);  // the next breath is scheduled

    // Reduced motion: the card jumps and the ring stands still.
    motion.setReduceMotion(true);
    coach.setCurrent(CoachState::action(CoachStep::ConnectNodes));
    EXPECT_EQ(cardCenter(), QPointF(500, 350));
}

TEST_F(OverlayFixture, HintsReachTheCardForTheToursFlow)
{
    coach.setCurrent(CoachState::action(CoachStep::DragDirectoryChanged));
    Workflow flow(QUuid::createUuid(), "F");
    overlay->setOpenFlow(&flow);
    EXPECT_FALSE(overlay->card()->bodyLabel()->text().startsWith("Almost"));
    flow.putNode(std::make_shared<WorkflowNode>(QUuid::createUuid(), "trigger.schedule", QPointF(), AnyCodable::Map{}));
    EXPECT_TRUE(overlay->card()->bodyLabel()->text().startsWith("Almost"));
    // Another flow is followed: no hint for this one.
    coach.setActiveWorkflowID(QUuid::createUuid());
    EXPECT_FALSE(overlay->card()->bodyLabel()->text().startsWith("Almost"));
    overlay->setOpenFlow(nullptr);
}

}  // namespace
