// The application's one settings window and what agent access means for
// closing the last window.
#include "app/ferrowispsapp.h"

#include "platform/notificationcenter.h"
#include "platform/preferences.h"
#include "ui/settings/settingsview.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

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

}  // namespace
