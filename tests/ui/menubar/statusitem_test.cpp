#include "ui/menubar/statusitemcontroller.h"
#include "ui/menubar/trayicon.h"

#include "popoverfixture.h"

#include "engine/runregistry.h"
#include "platform/wallclock.h"
#include "platform/colorschemeprovider.h"
#include "platform/notificationcenter.h"

#include "ui/menubar/menubarwidgets.h"

#include <QAction>
#include <QScreen>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

struct FakeTray : TrayIcon {
    bool available = true;
    bool visible = false;
    int iconSets = 0;
    QIcon icon;
    QMenu* menu = nullptr;
    // Each ask is a round trip to the display server on X11.
    mutable int availabilityAsks = 0;
    bool isAvailable() const override
    {
        ++availabilityAsks;
        return available;
    }
    void setIcon(const QIcon& i) override { icon = i; ++iconSets; }
    void setToolTip(const QString&) override {}
    void setContextMenu(QMenu* m) override { menu = m; }
    void setVisible(bool v) override { visible = v; }
    QRect geometry() const override { return place; }
    QPoint activationPoint() const override { return pointer; }
    QRect place;
    QPoint pointer;
};

TEST(StatusItemTest, ColouredWhileRunsAndMenuActions)
{
    SystemClock clock;
    RunRegistry runs(clock);
    FixedColorSchemeProvider scheme;
    auto tray = std::make_unique<FakeTray>();
    FakeTray* fake = tray.get();
    int shows = 0, quits = 0, settings = 0;
    QObject context;
    NotificationCenter::defaultCenter().addObserver(Notifications::openSettings, &context,
                                                    [&](const Notification&) { ++settings; });
    StatusItemController item(std::move(tray),
                              {.runs = runs,
                               .scheme = scheme,
                               .notifications = NotificationCenter::defaultCenter(),
                               .now = [] { return 0.0; }},
                              {[&] { ++shows; }, [&] { ++quits; }});
    EXPECT_TRUE(item.isShown());
    EXPECT_TRUE(fake->visible);
    EXPECT_FALSE(item.showsRunning());

    const int restingIcons = fake->iconSets;
    const QUuid run = runs.beginRun(QUuid::createUuid());
    EXPECT_TRUE(item.showsRunning());
    // Many runs in flight and their steps redraw nothing while something runs.
    const QUuid flow = QUuid::createUuid(), node = QUuid::createUuid();
    QList<QUuid> more;
    for (int n = 0; n < 50; ++n) {
        more << runs.beginRun(flow);
        runs.updateProgress(more.last(), node, NodeExecutionStatus::running());
    }
    for (const QUuid& id : std::as_const(more))
        runs.endRun(id);
    EXPECT_EQ(fake->iconSets, restingIcons + 1) << "drawn once as runs began";
    runs.endRun(run);
    EXPECT_FALSE(item.showsRunning());
    EXPECT_EQ(fake->iconSets, restingIcons + 2) << "and once as the last ended";

    ASSERT_TRUE(fake->menu);
    const QList<QAction*> actions = fake->menu->actions();
    QStringList labels;
    for (QAction* action : actions)
        if (!action->isSeparator())
            labels << action->text();
    EXPECT_EQ(labels, (QStringList{"Show Ferrowisps", "Settings…", "Quit Ferrowisps"}));
    for (QAction* action : actions)
        action->trigger();
    emit fake->activated();
    EXPECT_EQ(shows, 2);
    EXPECT_EQ(settings, 1);
    EXPECT_EQ(quits, 1);
}

TEST(StatusItemTest, NoTrayShowsNothing)
{
    SystemClock clock;
    RunRegistry runs(clock);
    FixedColorSchemeProvider scheme;
    auto tray = std::make_unique<FakeTray>();
    tray->available = false;
    FakeTray* fake = tray.get();
    StatusItemController item(std::move(tray),
                              {.runs = runs,
                               .scheme = scheme,
                               .notifications = NotificationCenter::defaultCenter(),
                               .now = [] { return 0.0; }},
                              {});
    EXPECT_FALSE(item.isShown());
    EXPECT_FALSE(fake->visible);
    const int asks = fake->availabilityAsks;
    for (int n = 0; n < 5; ++n)
        runs.endRun(runs.beginRun(QUuid::createUuid()));
    EXPECT_EQ(fake->availabilityAsks, asks) << "runs starting and stopping ask the platform nothing";
    EXPECT_EQ(fake->iconSets, 0);
}

// A tray that starts after the application (a panel at login) shows the
// item from then on, and one that goes and comes back is followed too: the
// item used to decide once, at start, that there was no tray.
TEST(StatusItemTest, FollowsATrayThatComesLaterAndGoes)
{
    SystemClock clock;
    RunRegistry runs(clock);
    FixedColorSchemeProvider scheme;
    auto tray = std::make_unique<FakeTray>();
    tray->available = false;
    FakeTray* fake = tray.get();
    StatusItemController item(std::move(tray),
                              {.runs = runs,
                               .scheme = scheme,
                               .notifications = NotificationCenter::defaultCenter(),
                               .now = [] { return 0.0; }},
                              {});
    QList<bool> announced;
    QObject::connect(&item, &StatusItemController::shownChanged, [&](bool shown) { announced << shown; });
    struct Step {
        bool available;
        bool shown;
    };
    for (const Step& step : {Step{true, true}, Step{false, false}, Step{true, true}}) {
        fake->available = step.available;
        emit fake->availabilityChanged();
        EXPECT_EQ(item.isShown(), step.shown);
        EXPECT_TRUE(fake->visible) << "asked for once shown: the platform docks it again when the tray returns";
    }
    EXPECT_EQ(announced, (QList<bool>{true, false, true}));
    ASSERT_TRUE(fake->menu);
    EXPECT_GT(fake->iconSets, 0);
    emit fake->availabilityChanged();
    EXPECT_EQ(announced.size(), 3) << "no change, no announcement";
}

TEST(StatusItemTest, ImagesRestAndRunning)
{
    const QImage rest = StatusItemController::statusImage(false, false, 32);
    const QImage running = StatusItemController::statusImage(true, false, 32);
    const QImage restDark = StatusItemController::statusImage(false, true, 32);
    // Node 1's square sits near the top left of the mark.
    // At 32 px the mark is 0.36 px per unit, offset (4.48, 8.26): (8, 11) lies
    // inside node 1's square.
    const QPoint node1(8, 11);
    EXPECT_NEAR(rest.pixelColor(node1).red(), rest.pixelColor(node1).blue(), 4) << "one colour at rest";
    EXPECT_LT(rest.pixelColor(node1).lightness(), 60) << "dark ink on a light desktop";
    EXPECT_GT(running.pixelColor(node1).red(), running.pixelColor(node1).blue() + 60) << "coral while running";
    EXPECT_GT(restDark.pixelColor(node1).lightness(), 200) << "light ink on a dark desktop";
}

TEST(StatusItemTest, PopupPlacementKeepsSixPixelsInsideAndFlipsAboveABottomPanel)
{
    const QRect screen(0, 28, 1920, 1052);  // a top panel 28 high
    const QSize popup(460, 700);
    const struct {
        QRect anchor;
        QPoint place;
        const char* what;
    } cases[] = {
        {QRect(900, 2, 24, 24), QPoint(682, 30), "centred under the item"},
        {QRect(1900, 2, 24, 24), QPoint(1920 - 460 - 6, 30), "right edge"},
        {QRect(3, 2, 24, 24), QPoint(6, 30), "left edge"},
        {QRect(1900, 1056, 24, 24), QPoint(1454, 1056 - 4 - 700), "above a bottom panel"},
        {QRect(QPoint(10, 1070), QSize(1, 1)), QPoint(6, 1070 - 4 - 700), "the pointer, near the bottom left"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StatusItemController::popupPosition(c.anchor, popup, screen), c.place) << c.what;
    // Taller than the space below: kept on the screen.
    EXPECT_EQ(StatusItemController::popupPosition(QRect(900, 500, 24, 24), QSize(460, 900), screen).y(), 28 + 1052 - 900);
}

class StatusItemPopoverTest : public PopoverFixture {};

TEST_F(StatusItemPopoverTest, OverlappingRunsAndOpenCloseReopenWithAFreshModel)
{
    FixedColorSchemeProvider scheme;
    auto tray = std::make_unique<FakeTray>();
    FakeTray* fake = tray.get();
    fake->pointer = QPoint(1910, 10);
    int shows = 0;
    double now = 100;
    QList<MenuBarPopoverModel*> models;
    StatusItemController item(std::move(tray),
                              {.runs = registry,
                               .scheme = scheme,
                               .notifications = NotificationCenter::defaultCenter(),
                               .now = [&] { return now; },
                               .makePopover =
                                   [&](const MenuBarPopoverView::Actions& popoverActions) {
                                       auto* view = newView(popoverActions);
                                       models << &view->model();
                                       return view;
                                   }},
                              {[&] { ++shows; }, {}});

    const QUuid first = registry.beginRun(QUuid::createUuid());
    const QUuid second = registry.beginRun(QUuid::createUuid());
    EXPECT_TRUE(item.showsRunning());
    registry.endRun(first);
    EXPECT_TRUE(item.showsRunning()) << "one run still goes";
    registry.endRun(second);
    EXPECT_FALSE(item.showsRunning());

    emit fake->activated();
    ASSERT_TRUE(item.isPopoverShown());
    EXPECT_EQ(shows, 0) << "a click opens the popover, not the window";
    QPointer<MenuBarPopoverView> opened = item.popover();
    const QRect available = opened->screen()->availableGeometry();
    EXPECT_EQ(opened->x() + opened->width(), available.right() + 1 - 6) << "kept inside the right edge";
    settle();
    EXPECT_FALSE(models.last()->isLoading()) << "loads as it opens";

    emit fake->activated();
    EXPECT_FALSE(item.isPopoverShown());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(opened.isNull()) << "released with its model when it closes";

    // The press that closed the popup outside reaches the item right after.
    emit fake->activated();
    EXPECT_FALSE(item.isPopoverShown()) << "the closing click does not reopen it";
    now += 1;
    emit fake->activated();
    ASSERT_TRUE(item.isPopoverShown());
    EXPECT_EQ(models.size(), 2) << "every opening makes a new model";

    // Open closes the popup first, then shows the window.
    item.popover()->openButton()->click();
    EXPECT_FALSE(item.isPopoverShown());
    EXPECT_EQ(shows, 1);
}

TEST_F(StatusItemPopoverTest, UnderWaylandTheCompositorPlacesAToolWindowThatClosesWithTheFocus)
{
    FixedColorSchemeProvider scheme;
    auto tray = std::make_unique<FakeTray>();
    FakeTray* fake = tray.get();
    fake->pointer = QPoint(1910, 10);
    StatusItemController item(std::move(tray),
                              {.runs = registry,
                               .scheme = scheme,
                               .notifications = NotificationCenter::defaultCenter(),
                               .now = [] { return 0.0; },
                               .makePopover = [&](const MenuBarPopoverView::Actions& popoverActions) {
                                   return newView(popoverActions);
                               },
                               .clientPlacement = false},
                              {});
    emit fake->activated();
    ASSERT_TRUE(item.isPopoverShown());
    QPointer<MenuBarPopoverView> view = item.popover();
    EXPECT_EQ(view->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_EQ(view->pos(), QPoint(0, 0)) << "not moved by the application";
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(view, &deactivate);
    QCoreApplication::processEvents();
    EXPECT_FALSE(item.isPopoverShown());
    settle();
}

}  // namespace
