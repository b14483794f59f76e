#include "ui/menubar/statusitemcontroller.h"
#include "ui/menubar/trayicon.h"

#include "engine/runregistry.h"
#include "platform/wallclock.h"
#include "platform/colorschemeprovider.h"
#include "platform/notificationcenter.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

struct FakeTray : TrayIcon {
    bool available = true;
    bool visible = false;
    int iconSets = 0;
    QIcon icon;
    QMenu* menu = nullptr;
    bool isAvailable() const override { return available; }
    void setIcon(const QIcon& i) override { icon = i; ++iconSets; }
    void setToolTip(const QString&) override {}
    void setContextMenu(QMenu* m) override { menu = m; }
    void setVisible(bool v) override { visible = v; }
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
    StatusItemController item(std::move(tray), runs, scheme, {[&] { ++shows; }, [&] { ++quits; }});
    EXPECT_TRUE(item.isShown());
    EXPECT_TRUE(fake->visible);
    EXPECT_FALSE(item.showsRunning());

    const QUuid run = runs.beginRun(QUuid::createUuid());
    EXPECT_TRUE(item.showsRunning());
    runs.endRun(run);
    EXPECT_FALSE(item.showsRunning());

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
    StatusItemController item(std::move(tray), runs, scheme, {});
    EXPECT_FALSE(item.isShown());
    EXPECT_FALSE(fake->visible);
    EXPECT_EQ(fake->iconSets, 0);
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

}  // namespace
