// The General, Webhooks and AI Flow Builder panes over real preferences, the
// real webhook server and the manual scheduler.
#include "ui/settings/experimentalpane.h"
#include "ui/settings/experimentalpresenter.h"
#include "ui/settings/generalpane.h"
#include "ui/settings/generalpresenter.h"
#include "ui/settings/settingswidgets.h"
#include "ui/settings/webhookspane.h"
#include "ui/settings/webhookspresenter.h"
#include "ui/common/settingsaccent.h"
#include "ui/common/toggleswitch.h"

#include "settingsfixture.h"
#include "support/pinnedlocale.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>

namespace {


using GeneralPaneTest = SettingsFixture;

TEST_F(GeneralPaneTest, HeaderNamesTheVersionAndTheStateOfUpdateChecks)
{
    EXPECT_EQ(GeneralPresenter::titleText(QString()), QStringLiteral("Ferrowisps v\u2014"));
    EXPECT_EQ(GeneralPresenter::titleText(QStringLiteral("1.4.0")), QStringLiteral("Ferrowisps v1.4.0"));
    const QDateTime now = clock.now();
    EXPECT_EQ(GeneralPresenter::updateStatusText(false, now.addSecs(-60), now), QStringLiteral("Auto-updates off"));
    EXPECT_EQ(GeneralPresenter::updateStatusText(true, std::nullopt, now), QStringLiteral("Auto-updates on"));
    EXPECT_EQ(GeneralPresenter::updateStatusText(true, now.addSecs(-2 * 3600), now),
              QStringLiteral("Auto-updates on · last checked 2 hours ago"));

    // The pane follows the switch and a check that ends while it is shown.
    GeneralPresenter presenter(services());
    GeneralPane pane(presenter);
    EXPECT_EQ(pane.hero()->accent(), SettingsAccent::general());
    EXPECT_EQ(pane.hero()->subtitleText(), QStringLiteral("Auto-updates on"));
    pane.automaticChecksSwitch()->click();
    EXPECT_FALSE(updater.automaticallyChecks());
    EXPECT_EQ(pane.hero()->subtitleText(), QStringLiteral("Auto-updates off"));
    pane.automaticChecksSwitch()->click();
    updateState.setLastChecked(now);
    EXPECT_TRUE(pane.hero()->subtitleText().startsWith(QStringLiteral("Auto-updates on · last checked ")));

    pane.releaseNotesButton()->click();
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://example.invalid/releases.html")});
}

TEST_F(GeneralPaneTest, PickersWriteTheControllersAndFollowThem)
{
    GeneralPresenter presenter(services());
    GeneralPane pane(presenter);
    pane.themePicker()->button(2)->click();
    EXPECT_EQ(appearance.appearance(), Appearance::Dark);
    EXPECT_EQ(preferences.stringValue(PreferenceKeys::appAppearance), QStringLiteral("dark"));
    pane.iconPicker()->button(1)->click();
    EXPECT_EQ(icons.iconAppearance(), IconAppearance::Light);
    EXPECT_EQ(appearance.appearance(), Appearance::Dark) << "the icon is chosen apart from the theme";

    appearance.setAppearance(Appearance::System);
    EXPECT_EQ(pane.themePicker()->checkedId(), 0) << "a change made elsewhere shows here";
}

using WebhooksPaneTest = SettingsFixture;

TEST_F(WebhooksPaneTest, HeaderFollowsTheSwitchPortAndBinding)
{
    const struct {
        bool enabled;
        quint16 port;
        QString binding;
        WebhooksPresenter::Header header;
    } cases[] = {
        {false, 9274, "lan", {"Webhook server disabled", "Off", "Enable to accept incoming requests", false}},
        {true, 9274, "loopback", {"Configured on port 9274", "Active", "This Computer Only", true}},
        {true, 12345, "lan", {"Configured on port 12345", "Active", "Accepting From Local Network", true}},
        {true, 9274, "anything", {"Configured on port 9274", "Active", "This Computer Only", true}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WebhooksPresenter::header(c.enabled, c.port, c.binding), c.header) << c.binding.toStdString();

    // With nothing stored: on, 9274, this computer only.
    WebhooksPresenter presenter(services());
    WebhooksPane pane(presenter);
    EXPECT_TRUE(pane.serverSwitch()->isChecked());
    EXPECT_EQ(pane.portField()->text(), QStringLiteral("9274"));
    EXPECT_EQ(pane.bindingPicker()->currentText(), QStringLiteral("This Computer Only"));
    EXPECT_EQ(pane.hero()->titleText(), QStringLiteral("Configured on port 9274"));
    EXPECT_EQ(pane.hero()->accent(), SettingsAccent::webhooks());

    pane.serverSwitch()->click();
    EXPECT_FALSE(preferences.boolValue(PreferenceKeys::webhookEnabled, true));
    EXPECT_EQ(pane.hero()->titleText(), QStringLiteral("Webhook server disabled"));
    EXPECT_EQ(pane.hero()->accent(), SettingsAccent::inactive());
    EXPECT_FALSE(pane.serverGroup()->isEnabled());

    // A binding stored elsewhere that is neither value leaves the picker empty.
    preferences.setValue(PreferenceKeys::webhookEnabled, true);
    preferences.setValue(PreferenceKeys::webhookBinding, QStringLiteral("0.0.0.0"));
    EXPECT_EQ(pane.bindingPicker()->currentIndex(), -1);
    EXPECT_EQ(pane.hero()->subtitleText(), QStringLiteral("This Computer Only"));
}

// The header tells the listener's state, not just the settings: a port
// another program holds shows as such until the server has it.
TEST_F(WebhooksPaneTest, HeaderShowsAPortTakenByAnotherProgramUntilTheListenerHasIt)
{
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    const quint16 port = holder.serverPort();
    preferences.setValue(PreferenceKeys::webhookPort, int(port));
    WebhooksPresenter presenter(services());
    WebhooksPane pane(presenter);
    int serverChanges = 0;
    QObject::connect(&presenter, &WebhooksPresenter::serverChanged, [&] { ++serverChanges; });
    const QString configured = QStringLiteral("Configured on port %1").arg(port);
    EXPECT_EQ(pane.hero()->titleText(), configured) << "nothing registered: nothing to listen for";

    const QUuid id = QUuid::createUuid();
    const WebhookServer::Registration endpoint{"/a", "POST", "loopback", false, QString(), port, [](const Payload&) {}};
    EXPECT_FALSE(webhooks.registerEndpoint(id, endpoint));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(serverChanges, 1);
    const WebhooksPresenter::Header taken{QStringLiteral("Port %1 is taken by another program").arg(port),
                                         "Not Listening", "Webhooks are served once the port is free", false};
    EXPECT_EQ(presenter.currentHeader(), taken);
    EXPECT_EQ(pane.hero()->titleText(), taken.title);
    EXPECT_EQ(pane.hero()->accent(), SettingsAccent::inactive());

    holder.close();
    scheduler.advance(WebhookServer::firstRetrySeconds);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(serverChanges, 2);
    EXPECT_EQ(presenter.currentHeader(),
              (WebhooksPresenter::Header{configured, "Active", "This Computer Only", true}));
    EXPECT_EQ(pane.hero()->titleText(), configured);
    webhooks.unregisterEndpoint(id);
}

TEST_F(WebhooksPaneTest, OnlyAUsablePortIsStored)
{
    WebhooksPresenter presenter(services());
    WebhooksPane pane(presenter);
    pane.show();
    const struct {
        const char* typed;
        std::optional<int> stored;
    } cases[] = {{"8080", 8080}, {"abc", std::nullopt}, {"70000", std::nullopt}, {"0", std::nullopt},
                 {"9,274", std::nullopt}, {"65535", 65535}};
    for (const auto& c : cases) {
        preferences.setValue(PreferenceKeys::webhookPort, 4000);
        const QString typed = QString::fromLatin1(c.typed);
        pane.portField()->setText(typed);
        emit pane.portField()->textEdited(typed);
        EXPECT_EQ(preferences.value(PreferenceKeys::webhookPort).toInt(), c.stored.value_or(4000)) << c.typed;
        EXPECT_EQ(pane.portNote()->isHidden(), c.stored.has_value()) << c.typed;
    }
    // The header shows the port triggers will use.
    preferences.setValue(PreferenceKeys::webhookPort, 70000);
    EXPECT_EQ(pane.hero()->titleText(), QStringLiteral("Configured on port 9274"));
}

TEST_F(WebhooksPaneTest, PollsEligibilityEveryTwoSecondsWhileShown)
{
    EXPECT_EQ(WebhooksPresenter::eligibilityText({1, 2, {"/b"}}), QStringLiteral("1 of 2 eligible"));
    EXPECT_EQ(WebhooksPresenter::ineligiblePathsSummary({"/a", "/b", "/c", "/d", "/e"}), QStringLiteral("/a, /b, /c, +2 more"));
    EXPECT_EQ(WebhooksPresenter::ineligiblePathsSummary({"/a", "/b", "/c"}), QStringLiteral("/a, /b, /c"));
    EXPECT_EQ(WebhooksPresenter::ineligiblePathsSummary({"/a", "/b", "/c", "/d"}), QStringLiteral("/a, /b, /c, +1 more"));

    const auto endpoint = [](const QString& path, const QString& secret) {
        return WebhookServer::Registration{path, "POST", "loopback", !secret.isEmpty(), secret, 0, [](const Payload&) {}};
    };
    ASSERT_TRUE(webhooks.registerEndpoint(QUuid::createUuid(), endpoint("/safe", "0123456789abcdef")).has_value());
    preferences.setValue(PreferenceKeys::webhookBinding, QStringLiteral("lan"));
    WebhooksPresenter presenter(services());
    WebhooksPane pane(presenter);
    pane.show();
    EXPECT_EQ(pane.eligibilityValue()->text(), QStringLiteral("1 of 1 eligible"));
    EXPECT_FALSE(pane.eligibilityRow()->isHidden());
    EXPECT_TRUE(pane.lanWarning()->isHidden());

    const QUuid open = QUuid::createUuid();
    ASSERT_TRUE(webhooks.registerEndpoint(open, endpoint("/open", QString())).has_value());
    scheduler.advance(1.9);
    EXPECT_EQ(pane.eligibilityValue()->text(), QStringLiteral("1 of 1 eligible")) << "not before two seconds";
    scheduler.advance(0.1);
    EXPECT_EQ(pane.eligibilityValue()->text(), QStringLiteral("1 of 2 eligible"));
    EXPECT_FALSE(pane.lanWarning()->isHidden());
    EXPECT_EQ(pane.lanWarningPaths()->text(), QStringLiteral("/open"));

    // This computer only: no row, no warning; the poll goes on.
    preferences.setValue(PreferenceKeys::webhookBinding, QStringLiteral("loopback"));
    EXPECT_TRUE(pane.eligibilityRow()->isHidden());
    EXPECT_TRUE(pane.lanWarning()->isHidden());

    // Hidden, the pane asks nothing more.
    pane.hide();
    webhooks.unregisterEndpoint(open);
    scheduler.advance(10);
    EXPECT_EQ(pane.eligibility().total, 2);
}

// The presenters alone: what they store, what they announce, and a change
// made elsewhere announced once.
TEST_F(GeneralPaneTest, PresenterStoresThroughTheControllersAndAnnouncesChanges)
{
    GeneralPresenter presenter(services());
    QList<Appearance> themes;
    QStringList statuses;
    QObject::connect(&presenter, &GeneralPresenter::appearanceChanged, [&](Appearance value) { themes << value; });
    QObject::connect(&presenter, &GeneralPresenter::updateStatusChanged, [&](const QString& text) { statuses << text; });

    presenter.setAppearance(Appearance::Dark);
    presenter.setAppearance(Appearance::Light);
    EXPECT_EQ(preferences.stringValue(PreferenceKeys::appAppearance), QStringLiteral("light")) << "the last flip stays";
    appearance.setAppearance(Appearance::System);
    EXPECT_EQ(themes, (QList<Appearance>{Appearance::Dark, Appearance::Light, Appearance::System}));

    presenter.setIconAppearance(IconAppearance::Light);
    EXPECT_EQ(icons.iconAppearance(), IconAppearance::Light);

    presenter.setAutomaticallyChecks(false);
    presenter.setAutomaticallyChecks(true);
    EXPECT_TRUE(updater.automaticallyChecks());
    clock.advance(3 * 3600);
    updateState.setLastChecked(clock.now().addSecs(-3600));
    EXPECT_EQ(statuses, (QStringList{"Auto-updates off", "Auto-updates on", "Auto-updates on · last checked 1 hour ago"}));

    presenter.openReleaseNotes();
    EXPECT_EQ(opened, QList<QUrl>{QUrl("https://example.invalid/releases.html")});
}

TEST_F(WebhooksPaneTest, PresenterStoresThePreferencesAndPollsOnlyWhileOnScreen)
{
    WebhooksPresenter presenter(services());
    int serverChanges = 0;
    QList<bool> notes;
    QObject::connect(&presenter, &WebhooksPresenter::serverChanged, [&] { ++serverChanges; });
    QObject::connect(&presenter, &WebhooksPresenter::portNoteChanged, [&](bool shown) { notes << shown; });
    EXPECT_EQ(presenter.currentHeader().title, QStringLiteral("Configured on port 9274"));
    EXPECT_EQ(presenter.portText(), QStringLiteral("9274"));

    // Two quick flips: the last one is stored.
    presenter.setEnabled(false);
    presenter.setEnabled(true);
    EXPECT_TRUE(preferences.boolValue(PreferenceKeys::webhookEnabled, false));
    presenter.typePort(QStringLiteral("70000"));
    presenter.typePort(QStringLiteral("8080"));
    EXPECT_EQ(preferences.value(PreferenceKeys::webhookPort).toInt(), 8080);
    EXPECT_EQ(notes, (QList<bool>{true, false}));
    presenter.setBinding(QStringLiteral("lan"));
    EXPECT_TRUE(presenter.isLANChosen());
    EXPECT_EQ(presenter.currentHeader(),
              (WebhooksPresenter::Header{"Configured on port 8080", "Active", "Accepting From Local Network", true}));
    preferences.setValue(PreferenceKeys::webhookEnabled, false);  // elsewhere
    EXPECT_FALSE(presenter.isLANChosen());
    EXPECT_EQ(serverChanges, 5);

    const auto endpoint = [](const QString& path) {
        return WebhookServer::Registration{path, "POST", "loopback", false, QString(), 0, [](const Payload&) {}};
    };
    ASSERT_TRUE(webhooks.registerEndpoint(QUuid::createUuid(), endpoint("/open")).has_value());
    int polls = 0;
    QObject::connect(&presenter, &WebhooksPresenter::eligibilityChanged, [&] { ++polls; });
    scheduler.advance(10);
    EXPECT_EQ(polls, 0) << "off screen it asks nothing";
    presenter.appear();
    EXPECT_EQ(presenter.eligibility().total, 1);
    scheduler.advance(4);
    EXPECT_EQ(polls, 3);
    presenter.disappear();
    scheduler.advance(10);
    EXPECT_EQ(polls, 3);
}

using ExperimentalPaneTest = SettingsFixture;

TEST_F(ExperimentalPaneTest, SwitchIsOnWhenMissingAndTheHeaderNeverChanges)
{
    {
        ExperimentalPresenter presenter(preferences);
        ExperimentalPane pane(presenter);
        EXPECT_TRUE(pane.builderSwitch()->isChecked());
        EXPECT_FALSE(preferences.contains(PreferenceKeys::experimentalAIFlowBuilder)) << "showing writes nothing";
        pane.builderSwitch()->click();
        EXPECT_FALSE(preferences.boolValue(PreferenceKeys::experimentalAIFlowBuilder, true));
        EXPECT_EQ(pane.hero()->titleText(), QStringLiteral("AI Flow Builder"));
        EXPECT_EQ(pane.hero()->accent(), SettingsAccent::flowBuilder());
    }
    ExperimentalPresenter presenter(preferences);
    ExperimentalPane again(presenter);
    EXPECT_FALSE(again.builderSwitch()->isChecked());

    // A change made elsewhere is announced once and moves the switch.
    QList<bool> announced;
    QObject::connect(&presenter, &ExperimentalPresenter::builderEnabledChanged, [&](bool on) { announced << on; });
    preferences.setValue(PreferenceKeys::experimentalAIFlowBuilder, true);
    preferences.setValue(PreferenceKeys::experimentalAIFlowBuilder, true);
    EXPECT_EQ(announced, QList<bool>{true});
    EXPECT_TRUE(again.builderSwitch()->isChecked());
}

}  // namespace
