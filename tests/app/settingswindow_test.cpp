// The application's one settings window and what agent access means for
// closing the last window.
#include "app/ferrowispsapp.h"

#include "platform/notificationcenter.h"
#include "platform/preferences.h"
#include "ui/menubar/trayicon.h"
#include "ui/settings/settingsview.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

// A desktop tray that a test starts and stops.
struct SwitchableTray final : TrayIcon {
    bool available = false;
    bool visible = false;
    bool isAvailable() const override { return available; }
    void setIcon(const QIcon&) override { }
    void setToolTip(const QString&) override { }
    void setContextMenu(QMenu*) override { }
    void setVisible(bool shown) override { visible = shown; }
    QRect geometry() const override { return {}; }
    QPoint activationPoint() const override { return {}; }
    void set(bool on)
    {
        available = on;
        emit availabilityChanged();
    }
};

TEST(SettingsWindowTest, OpeningAgainKeepsTheWindowAndItsSection)
{
    FerrowispsApp app(FerrowispsApp::Options{.testRun = true});
    app.start();
    app.openSettings();
    auto* view = qobject_cast<SettingsView*>(app.settingsWindow());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->selection(), SettingsSection::General);
    view->select(SettingsSection::AIAgents);

    app.openSettings();
    EXPECT_EQ(app.settingsWindow(), view);
    EXPECT_EQ(view->selection(), SettingsSection::AIAgents);
    NotificationCenter::defaultCenter().post(Notifications::openSettings);
    QCoreApplication::processEvents();
    EXPECT_EQ(app.settingsWindow(), view);
    EXPECT_EQ(view->selection(), SettingsSection::AIAgents);
    EXPECT_TRUE(view->isVisible());
    view->close();
}

TEST(SettingsWindowTest, AgentAccessKeepsTheApplicationWhenTheLastWindowCloses)
{
    FerrowispsApp app(FerrowispsApp::Options{.testRun = true});
    app.start();
    Preferences& preferences = app.preferences();
    preferences.setValue(PreferenceKeys::mcpAgentRunsEnabled, true);
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
    preferences.setValue(PreferenceKeys::mcpAgentRunsEnabled, false);
    EXPECT_TRUE(QApplication::quitOnLastWindowClosed()) << "no tray in a test run";
    QCoreApplication::processEvents();
}

// A tray that starts after the application (an XEmbed panel at login) shows
// the item: closing the last window then keeps the flows running. It used to
// be decided once, at start, so closing the window quit while the tray
// showed the item.
TEST(SettingsWindowTest, ATrayShowingTheItemKeepsTheApplicationWhenTheLastWindowCloses)
{
    FerrowispsApp app(FerrowispsApp::Options{.testRun = true});
    app.start();
    auto tray = std::make_unique<SwitchableTray>();
    SwitchableTray* desktop = tray.get();
    app.installStatusItem(std::move(tray));
    EXPECT_TRUE(QApplication::quitOnLastWindowClosed());
    struct Step {
        bool tray;
        bool quits;
    };
    for (const Step& step : {Step{true, false}, Step{false, true}, Step{true, false}, Step{false, true}}) {
        desktop->set(step.tray);
        EXPECT_EQ(QApplication::quitOnLastWindowClosed(), step.quits) << (step.tray ? "tray came" : "tray went");
    }
    EXPECT_TRUE(desktop->visible);
    QCoreApplication::processEvents();
}

}  // namespace
