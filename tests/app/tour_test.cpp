// The guided tour over the real main window: offered at launch, walked by
// its own "Show me how" from the demo flow to the run step, and its cards
// rendered offscreen to PNG, as a new user would see them.
#include "app/appservices.h"
#include "app/ferrowispsapp.h"
#include "app/mainwindow.h"
#include "model/workflow.h"
#include "platform/preferences.h"
#include "ui/coach/coachoverlay.h"
#include "ui/coach/coachtourcontroller.h"
#include "ui/canvas/nodecardlayer.h"
#include "ui/coach/coachwindow.h"
#include "ui/common/appearance.h"
#include "ui/common/approuter.h"
#include "ui/common/confettioverlay.h"
#include "ui/common/onboardingmanager.h"
#include "ui/editorscreen/contentview.h"
#include "ui/library/homeview.h"
#include "ui/library/homeviewmodel.h"

#include "support/fakeportal.h"
#include "support/screenprobe.h"
#include "support/screensdir.h"

#include <QGraphicsView>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

void saveTourScreen(QWidget& widget, const QString& name)
{
    QCoreApplication::processEvents();
    const QPixmap picture = widget.grab();
    ASSERT_FALSE(picture.isNull());
    ASSERT_TRUE(picture.save(screensDir() + "/" + name + ".png")) << name.toStdString();
}

// The flow's node cards as they stand in the window's content.
QList<QRect> nodeCardRects(QWidget& content)
{
    QList<QRect> rects;
    for (QGraphicsView* view : content.findChildren<QGraphicsView*>()) {
        if (!view->isVisible() || !view->scene())
            continue;
        for (QGraphicsItem* item : view->scene()->items()) {
            if (!dynamic_cast<NodeCardLayer*>(item) || !item->isVisible())
                continue;
            const QRect inView = view->mapFromScene(item->sceneBoundingRect()).boundingRect();
            rects.append(QRect(view->viewport()->mapTo(&content, inView.topLeft()), inView.size()));
        }
    }
    return rects;
}

// The step card covers neither its ringed element nor the flow's nodes.
void expectCardClear(CoachOverlay& overlay, QWidget& content, const char* step)
{
    overlay.finishAnimations();
    const QRect card = overlay.card()->cardGeometry();
    if (const std::optional<QRectF> ringed = overlay.anchorRect())
        EXPECT_FALSE(card.intersects(ringed->toRect())) << step;
    for (const QRect& node : nodeCardRects(content))
        EXPECT_FALSE(card.intersects(node)) << step << " covers a node at " << node.x() << "," << node.y();
}

// The window's two lower corners: the sidebar's ground and the content's.
QList<QPoint> groundPoints(const QImage& picture)
{
    return {QPoint(12, picture.height() - 12), QPoint(picture.width() - 12, picture.height() - 12)};
}

// Switches the appearance and gives back the window's picture once the
// switch has reached the screen: the palette has turned and the screens'
// posted refreshes have run, so two frames in a row are the same.
QImage shownIn(FerrowispsApp& app, QWidget& window, Appearance look)
{
    app.appearance().setAppearance(look);
    const bool dark = look == Appearance::Dark;
    QImage last;
    const bool settled = QTest::qWaitFor(
        [&] {
            if ((window.palette().color(QPalette::Window).lightness() < 128) != dark)
                return false;
            QImage now = window.grab().toImage();
            const bool same = now == last;
            last = std::move(now);
            return same;
        },
        5000);
    EXPECT_TRUE(settled) << "the window settles in the new appearance";
    return last;
}

void both(FerrowispsApp& app, QWidget& window, const QString& name)
{
    const QImage light = shownIn(app, window, Appearance::Light);
    ASSERT_TRUE(light.save(screensDir() + "/" + name + "-light.png")) << name.toStdString();
    const QImage dark = shownIn(app, window, Appearance::Dark);
    ASSERT_TRUE(dark.save(screensDir() + "/" + name + "-dark.png")) << name.toStdString();
    // The dark picture is dark all over: the sidebar's ground and the
    // content's are both well below where they stand in the light one.
    for (const QPoint& at : groundPoints(light))
        EXPECT_LT(dark.pixelColor(at).lightness() + 60, light.pixelColor(at).lightness())
            << name.toStdString() << " at " << at.x() << "," << at.y();
    EXPECT_NE(light, dark);
    app.appearance().setAppearance(Appearance::System);
}

TEST(TourTest, OfferedAtLaunchAndWalkedByShowMeHow)
{
    FerrowispsApp app(FerrowispsApp::Options{.testRun = true});
    // Earlier tests in this process may have left flows or a seen tour: ask
    // for the replay, which offers the tour whatever the profile holds.
    app.onboarding().setHasSeenOnboarding(false);
    app.onboarding().setReplayRequested(true);
    app.start();
    MainWindow* window = app.newMainWindow();
    window->resize(1280, 800);
    window->show();
    ASSERT_TRUE(waitUntil([&] { return !app.homeVM().isLoading(); }));
    CoachTourController& coach = app.coach();
    CoachOverlay* overlay = window->coachOverlay();
    ASSERT_EQ(coach.current(), CoachState::Welcome);
    ASSERT_TRUE(overlay->card()->isVisible());
    EXPECT_TRUE(overlay->layer()->isDimmed());
    both(app, *window, "tour-welcome");

    QTest::mouseClick(overlay->card()->primaryButton(), Qt::LeftButton);
    ASSERT_EQ(coach.current(), CoachState::action(CoachStep::OpenNewFlow));
    overlay->finishAnimations();
    // The sidebar's New Flow button is ringed.
    EXPECT_TRUE(overlay->anchorRect());
    EXPECT_TRUE(overlay->layer()->ring());
    saveTourScreen(*window, "tour-step1-light");

    // Each "Show me how" performs its step; the library makes the demo flow
    // and the editor takes over from there.
    const auto showMeHow = [&] {
        QTest::mouseClick(overlay->card()->primaryButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
        overlay->finishAnimations();
    };
    const qsizetype before = app.homeVM().workflowCount();
    showMeHow();
    EXPECT_EQ(app.homeVM().workflowCount(), before + 1);
    EXPECT_TRUE(app.router().selectedWorkflow());
    ASSERT_TRUE(window->editor()) << coach.current().key().toStdString();
    Workflow& demo = window->editor()->presenter().workflowVM().workflow();
    EXPECT_EQ(demo.name(), "Welcome demo");
    EXPECT_EQ(coach.activeWorkflowID(), demo.id());
    ASSERT_EQ(coach.current(), CoachState::action(CoachStep::DragDirectoryChanged));
    // The palette's Directory Changed card is ringed.
    EXPECT_TRUE(overlay->anchorRect());
    expectCardClear(*overlay, *window->centralWidget(), "step 2");
    both(app, *window, "tour-step2");
    for (int step = 3; step <= 6; ++step) {
        showMeHow();
        ASSERT_EQ(coach.current(), CoachState::action(*coachStepFromRawValue(step))) << step;
        QCoreApplication::processEvents();
        expectCardClear(*overlay, *window->centralWidget(), qPrintable(QStringLiteral("step %1").arg(step)));
        if (step == 4)
            both(app, *window, "tour-step4");
    }
    EXPECT_EQ(demo.nodes().size(), 2);
    EXPECT_EQ(demo.connections().size(), 1);
    EXPECT_TRUE(QFileInfo(CoachTourController::tourFolder()).isDir());

    // The run step rings the Run button; the configure step the inspector.
    ASSERT_TRUE(overlay->anchorRect());
    both(app, *window, "tour-step6");
    coach.setCurrent(CoachState::action(CoachStep::ConfigureNotification));
    overlay->finishAnimations();
    ASSERT_TRUE(overlay->anchorRect());
    // Around the inspector, drawn in where it meets the window's edge so
    // that the ring breathes whole inside the window.
    const QRect inspector(window->editor()->inspector()->mapTo(window->centralWidget(), QPoint()),
                          window->editor()->inspector()->size());
    const QRectF ring = *overlay->anchorRect();
    EXPECT_TRUE(QRectF(inspector).contains(ring));
    EXPECT_GT(ring.width(), inspector.width() * 0.9);
    const double breath = CoachPulseRing::kMaxGrowth + 2;
    EXPECT_LE(ring.right() + breath, window->centralWidget()->width() + 1e-6) << "whole inside the window";
    expectCardClear(*overlay, *window->centralWidget(), "step 5");
    both(app, *window, "tour-step5");

    // A run that went wrong ends on a card that says so and offers it again.
    coach.setCurrent(CoachState::action(CoachStep::RunFlow));
    coach.endRunStep(QStringLiteral("\u201CShow Notification\u201D failed: no notification service is running"));
    overlay->finishAnimations();
    both(app, *window, "tour-end-problem");
    EXPECT_EQ(overlay->card()->primaryButton()->text(), "Try Again");
    QTest::mouseClick(overlay->card()->primaryButton(), Qt::LeftButton);
    EXPECT_EQ(coach.current(), CoachState::action(CoachStep::RunFlow));

    coach.setCurrent(CoachState::End);
    overlay->finishAnimations();
    both(app, *window, "tour-end");
    QTest::mouseClick(overlay->card()->primaryButton(), Qt::LeftButton);
    EXPECT_EQ(coach.current(), CoachState::Dormant);
    EXPECT_FALSE(overlay->card()->isVisible());
    EXPECT_TRUE(app.preferences().boolValue(PreferenceKeys::onboardingSeen, false));
    window->close();
}

TEST(TourTest, SkipStoresTheTourAsSeen)
{
    FerrowispsApp app(FerrowispsApp::Options{.testRun = true});
    app.onboarding().setHasSeenOnboarding(false);
    app.onboarding().setReplayRequested(true);
    app.start();
    MainWindow* window = app.newMainWindow();
    window->show();
    ASSERT_TRUE(waitUntil([&] { return !app.homeVM().isLoading(); }));
    ASSERT_EQ(app.coach().current(), CoachState::Welcome);
    QPushButton* skip = window->coachOverlay()->card()->secondaryButton();
    ASSERT_TRUE(skip);
    EXPECT_EQ(skip->text(), "Skip");
    QTest::mouseClick(skip, Qt::LeftButton);
    EXPECT_EQ(app.coach().current(), CoachState::Dormant);
    EXPECT_TRUE(app.preferences().boolValue(PreferenceKeys::onboardingSeen, false));
    window->close();
}

TEST(TourTest, ConfettiFallsOverTheLibrary)
{
    FerrowispsApp app(FerrowispsApp::Options{.testRun = true});
    app.onboarding().setHasSeenOnboarding(true);
    app.start();
    MainWindow* window = app.newMainWindow();
    window->resize(1280, 800);
    window->show();
    ASSERT_TRUE(waitUntil([&] { return !app.homeVM().isLoading(); }));
    auto* library = qobject_cast<HomeView*>(window->detail());
    ASSERT_TRUE(library);
    library->jackpot(QStringLiteral("\u2728"));
    ConfettiOverlay* confetti = window->confetti();
    ASSERT_EQ(confetti->activeBurst(), library->confettiTrigger());
    EXPECT_TRUE(confetti->isVisible());
    EXPECT_TRUE(confetti->testAttribute(Qt::WA_TransparentForMouseEvents));
    // A frame one second into the burst, over the window's picture.
    QCoreApplication::processEvents();
    QPixmap picture = window->grab();
    const QImage bare = picture.toImage();
    {
        QPainter painter(&picture);
        painter.translate(confetti->mapTo(window, QPoint()));
        EXPECT_GT(confetti->rain()->paint(painter, confetti->size(), 1.0), 300);
    }
    ASSERT_TRUE(picture.save(screensDir() + "/tour-confetti.png"));
    EXPECT_NE(picture.toImage(), bare) << "the pieces are drawn over the window";
    window->close();
}

}  // namespace

namespace {

// Every window shows the one library and router, and each has its own
// cards, library screen and editor: a card's "Show me how" acts once, in its
// own window, not once per window.
TEST(TourTest, ShowMeHowActsOnceWithTwoWindows)
{
    FerrowispsApp app(FerrowispsApp::Options{.testRun = true});
    app.onboarding().setHasSeenOnboarding(false);
    app.onboarding().setReplayRequested(true);
    app.start();
    MainWindow* first = app.newMainWindow();
    MainWindow* second = app.newMainWindow();
    first->show();
    second->show();
    ASSERT_TRUE(waitUntil([&] { return !app.homeVM().isLoading(); }));
    ASSERT_EQ(app.coach().current(), CoachState::Welcome);
    app.coach().beginSteps();
    const qsizetype before = app.homeVM().workflowCount();
    QTest::mouseClick(second->coachOverlay()->card()->primaryButton(), Qt::LeftButton);
    EXPECT_EQ(app.homeVM().workflowCount(), before + 1);
    ASSERT_TRUE(first->editor() && second->editor());
    ASSERT_EQ(app.coach().current(), CoachState::action(CoachStep::DragDirectoryChanged));
    QTest::mouseClick(first->coachOverlay()->card()->primaryButton(), Qt::LeftButton);
    EXPECT_EQ(first->editor()->presenter().workflowVM().workflow().nodes().size(), 1);
    app.coach().skip();
    first->close();
    second->close();
}

}  // namespace
