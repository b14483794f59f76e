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
#include <QPaintEvent>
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
        {"no element: low in the middle, off the canvas's nodes", std::nullopt, wide, {500, 700 - 24 - 105}},
        {"beside on the right, level with the element as far as the window allows", QRectF(0, 100, 20, 30), wide,
         {20 + 12 + 170, 24 + 105}},
        {"beside on the right, level with its middle", QRectF(240, 300, 220, 60), wide, {460 + 12 + 170, 330}},
        {"no room on the right: on the left", QRectF(980, 100, 20, 30), wide, {980 - 12 - 170, 129}},
        {"a tall pane at the right edge: on its left", QRectF(700, 40, 300, 660), wide, {518, 370}},
        {"low in the window: kept inside", QRectF(400, 560, 200, 40), wide, {782, 571}},
        {"no room at either side: below", QRectF(0, 0, 1000, 40), wide, {500, 40 + 12 + 105}},
        {"no room below: above", QRectF(100, 560, 800, 40), wide, {500, 443}},
        {"room nowhere: the middle", QRectF(100, 200, 800, 300), wide, {500, 350}},
        {"a window narrower than the card hugs the left limit", QRectF(100, 0, 10, 10), QSizeF(300, 700),
         {194, 10 + 12 + 105}},
    };
    // The card never covers the element it stands beside.
    for (const Case& c : cases) {
        if (!c.element || c.element->width() >= 800)
            continue;
        const QPointF centre = CoachOverlay::cardCenter(c.element, c.size);
        const QRectF card(centre.x() - 170, centre.y() - 105, 340, 210);
        EXPECT_FALSE(card.intersects(*c.element)) << c.what;
    }
    for (const Case& c : cases)
        EXPECT_EQ(CoachOverlay::cardCenter(c.element, c.size), c.center) << c.what;

    // Beside a pane, a card that would cover the flow's nodes slides along
    // the pane's side as little as it must; where a place is clear it stays.
    const QRectF pane(700, 40, 300, 660);
    const QList<QRectF> nodes{QRectF(400, 300, 220, 100)};
    EXPECT_EQ(CoachOverlay::cardCenter(pane, wide, nodes), QPointF(518, 506));
    EXPECT_EQ(CoachOverlay::cardCenter(pane, wide, {QRectF(0, 0, 100, 100)}), QPointF(518, 370));
    // With nothing to stand beside, a card low in the middle that would
    // cover a node moves along the bottom first, then up, as little as it
    // must; clear of nodes it stays.
    EXPECT_EQ(CoachOverlay::cardCenter(std::nullopt, wide, {QRectF(400, 520, 220, 100)}), QPointF(228, 571));
    EXPECT_EQ(CoachOverlay::cardCenter(std::nullopt, wide, {QRectF(0, 450, 1000, 100)}), QPointF(500, 339));
    EXPECT_EQ(CoachOverlay::cardCenter(std::nullopt, wide, {QRectF(100, 100, 220, 100)}), QPointF(500, 571));
    // Below the element when its sides are taken up by nodes.
    const QRectF button(300, 40, 40, 40);
    EXPECT_EQ(CoachOverlay::cardCenter(button, wide, {QRectF(0, 40, 140, 400), QRectF(560, 40, 300, 100)}),
              QPointF(320, 40 + 40 + 12 + 105));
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
              QString::fromUtf8("To start another, choose New Flow in the sidebar. Help \u2192 Show Welcome runs this "
                                "tour again."));
}

TEST(CoachCardTest, AnEndAfterAFailedRunSaysWhyAndOffersTheRunAgain)
{
    QWidget window;
    window.resize(800, 600);
    auto* plain = new QPushButton("Elsewhere", &window);
    int retried = 0, done = 0;
    const QString problem = QStringLiteral("\u201C<b>Notify</b>\u201D failed: no notification service");
    auto* card = new CoachWindow(
        CoachWindow::Variant::endWithProblem(problem, [&] { ++retried; }, [&] { ++done; }), &window);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_NE(card->titleLabel()->text(), "Nice. You just built your first flow.");
    EXPECT_EQ(card->bodyLabel()->text(), problem);
    EXPECT_EQ(card->bodyLabel()->textFormat(), Qt::PlainText) << "node names and messages are data";
    EXPECT_EQ(card->primaryButton()->text(), "Try Again");
    ASSERT_TRUE(card->secondaryButton());
    EXPECT_EQ(card->secondaryButton()->text(), "Done");

    plain->setFocus();
    QTest::keyClick(plain, Qt::Key_Return);
    EXPECT_EQ(retried, 1);
    QTest::mouseClick(card->secondaryButton(), Qt::LeftButton);
    EXPECT_EQ(done, 1);
    QTest::keyClick(plain, Qt::Key_Escape);
    EXPECT_EQ(done, 1) << "Escape does not end the tour from an end card";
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
    // Where a step card without an element stands.
    static QPointF unanchored() { return CoachOverlay::cardCenter(std::nullopt, QSizeF(1000, 700)); }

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

// The card stands clear of what the user reads or types into during the
// steps: the run history at the window's foot and the flow builder's bar
// above it, both at the card's places of choice (low in the window for a
// step without an element, below the Run button for the run step).
TEST_F(OverlayFixture, TheCardStandsClearOfTheRunHistoryAndTheBuilderBar)
{
    auto* runButton = new QWidget(&host);
    runButton->setGeometry(440, 60, 80, 28);
    auto* drawer = new QWidget(&host);
    drawer->setGeometry(0, 480, 1000, 220);
    auto* bar = new QWidget(&host);
    bar->setGeometry(250, 400, 500, 60);
    for (QWidget* kept : {drawer, bar}) {
        setCoachKeptClear(kept);
        kept->show();
    }
    runButton->show();
    flush();
    const auto covers = [&](QWidget* widget) {
        return overlay->card()->cardGeometry().intersects(widget->geometry());
    };

    coach.setCurrent(CoachState::action(CoachStep::ConnectNodes));  // no element
    overlay->finishAnimations();
    EXPECT_FALSE(covers(drawer));
    EXPECT_FALSE(covers(bar));

    setCoachAnchor(runButton, CoachAnchorID::RunButton);
    flush();
    coach.setCurrent(CoachState::action(CoachStep::RunFlow));
    overlay->finishAnimations();
    ASSERT_EQ(overlay->layer()->ring(), QRectF(440, 60, 80, 28));
    EXPECT_FALSE(covers(drawer));
    EXPECT_FALSE(covers(bar));
    EXPECT_FALSE(covers(runButton));

    // Hidden, it holds no place: the card goes back to its first choice.
    drawer->hide();
    bar->hide();
    flush();
    overlay->finishAnimations();
    EXPECT_EQ(cardCenter(), CoachOverlay::cardCenter(QRectF(440, 60, 80, 28), QSizeF(1000, 700)));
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

    // A panel along the window's edges: the ring breathes (3 % of its size,
    // at most 3 points, and 2 points more) inside the window, not cut at its edge.
    auto* edge = new QWidget(&host);
    edge->setGeometry(800, 0, 200, 700);
    setCoachAnchor(edge, CoachAnchorID::InspectorPane);
    edge->show();
    flush();
    const auto near = [](const QRectF& seen, const QRectF& expected) {
        return std::abs(seen.left() - expected.left()) < 1e-6 && std::abs(seen.top() - expected.top()) < 1e-6
            && std::abs(seen.right() - expected.right()) < 1e-6 && std::abs(seen.bottom() - expected.bottom()) < 1e-6;
    };
    ASSERT_TRUE(overlay->layer()->ring());
    EXPECT_TRUE(near(*overlay->layer()->ring(), QRectF(800, 5, 195, 690)))
        << "drawn in from the top, right and bottom, where the window ends";
    delete edge;
    flush();

    // Scrolled out of what its parent shows: nothing to ring; partly out:
    // the part in view, drawn in to breathe inside its parent.
    auto* list = new QWidget(&host);
    list->setGeometry(50, 100, 200, 300);
    auto* card = new QWidget(list);
    card->setGeometry(0, 280, 200, 60);
    setCoachAnchor(card, CoachAnchorID::InspectorPane);
    list->show();
    flush();
    ASSERT_TRUE(overlay->layer()->ring());
    EXPECT_TRUE(near(*overlay->layer()->ring(), QRectF(55, 380, 190, 17.4)));
    card->move(0, 320);
    flush();
    EXPECT_FALSE(overlay->layer()->ring());
    EXPECT_EQ(cardCenter(), unanchored());
    delete list;
    flush();

    // "Show me how" asks for this step.
    QTest::mouseClick(overlay->card()->primaryButton(), Qt::LeftButton);
    EXPECT_EQ(asked, QList<int>{5});

    // No publisher for the step: centred, no ring.
    coach.setCurrent(CoachState::action(CoachStep::ConnectNodes));
    overlay->finishAnimations();
    EXPECT_FALSE(overlay->layer()->ring());
    EXPECT_EQ(cardCenter(), unanchored());
    // An element that goes away takes its ring with it.
    coach.setCurrent(CoachState::action(CoachStep::ConfigureNotification));
    overlay->finishAnimations();
    EXPECT_TRUE(overlay->layer()->ring());
    delete inspector;
    flush();
    EXPECT_FALSE(overlay->layer()->ring());
    EXPECT_EQ(cardCenter(), unanchored());
}

TEST_F(OverlayFixture, CardSlidesOnASpringAndTheRingBreathes)
{
    coach.setCurrent(CoachState::action(CoachStep::ConnectNodes));
    EXPECT_EQ(cardCenter(), unanchored());
    coach.setCurrent(CoachState::action(CoachStep::ConfigureNotification));
    const QPointF target = CoachOverlay::cardCenter(QRectF(700, 100, 280, 300), QSizeF(1000, 700));
    EXPECT_EQ(cardCenter(), unanchored());  // it has not moved yet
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
    EXPECT_EQ(cardCenter(), unanchored());
}

// A breath of the ring repaints the band its stroke can reach, not the
// element it surrounds (under the translucent layer every widget there would
// paint again, sixty times a second).
TEST_F(OverlayFixture, ABreathRepaintsOnlyTheRingsBand)
{
    coach.setCurrent(CoachState::action(CoachStep::ConfigureNotification));
    scheduler.advance(CoachOverlay::springDurationMs() / 1000.0);
    flush();
    struct PaintSpy : QObject {
        QRegion painted;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                painted += static_cast<QPaintEvent*>(event)->region();
            return false;
        }
    } spy;
    inspector->installEventFilter(&spy);
    scheduler.advance(0.3);
    flush();
    ASSERT_FALSE(spy.painted.isEmpty()) << "the ring breathed";
    const QRegion inInspector = spy.painted;
    EXPECT_TRUE(inInspector.contains(QPoint(1, 150))) << "its edge";
    EXPECT_FALSE(inInspector.contains(QPoint(140, 150))) << "its middle";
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
