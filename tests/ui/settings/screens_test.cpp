// Renders every settings pane offscreen to PNG, as a person would see it, into
// FERROWISPS_SCREENS_DIR (or a folder beside the test binary).
#include "ui/settings/aiagentspane.h"
#include "ui/settings/aiproviderspane.h"
#include "ui/settings/exposedflowsview.h"
#include "ui/settings/providersheet.h"
#include "ui/settings/providersheetpresenter.h"
#include "ui/settings/settingsview.h"
#include "ui/settings/settingswidgets.h"
#include "ui/settings/webhookspane.h"

#include "model/workflow.h"
#include "settingsfixture.h"
#include "support/screenprobe.h"
#include "support/screensdir.h"

#include <QApplication>
#include <QLabel>

namespace {

// Saves the widget's picture, checks its ground follows the appearance with
// something written on it, and gives it back for the checks on what it
// shows.
QImage save(QWidget& widget, const QString& name, bool dark = false)
{
    QCoreApplication::processEvents();
    const QImage picture = widget.grab().toImage();
    EXPECT_TRUE(picture.save(screensDir() + "/" + name + ".png")) << name.toStdString();
    screenprobe::expectScreen(picture, dark, name);
    return picture;
}

// The visible label of `screen` whose text holds `text`, drawn in the
// picture grabbed from it.
void expectWritten(const QImage& picture, QWidget& screen, const QString& text)
{
    for (QLabel* label : screen.findChildren<QLabel*>()) {
        if (!label->isVisible() || !label->text().contains(text))
            continue;
        EXPECT_GT(screenprobe::inkPixels(picture, screenprobe::rectOf(picture, screen, *label), 40), 10)
            << text.toStdString();
        return;
    }
    ADD_FAILURE() << "no label shows " << text.toStdString();
}

class SettingsScreensTest : public SettingsFixture {
protected:
    ~SettingsScreensTest() override { appearance.setAppearance(Appearance::System); }

    void storeFlow(const QString& name, const QStringList& types, bool exposed)
    {
        Workflow flow(QUuid::createUuid(), name);
        double x = 0;
        for (const QString& type : types)
            flow.addNode(type, QPointF(x += 160, 80));
        flow.setAllowAgentRuns(exposed);
        ASSERT_TRUE(store.save(flow).has_value());
    }
};

TEST_F(SettingsScreensTest, EveryPane)
{
    QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0"));
    updateState.setLastChecked(clock.now().addSecs(-2 * 3600));
    SettingsView view(services());
    view.resize(860, 760);
    view.show();
    for (Appearance look : {Appearance::Light, Appearance::Dark}) {
        appearance.setAppearance(look);
        const QString suffix = look == Appearance::Light ? "light" : "dark";
        const bool dark = look == Appearance::Dark;
        view.select(SettingsSection::General);
        const QImage general = save(view, "settings-general-" + suffix, dark);
        view.select(SettingsSection::Experimental);
        const QImage builder = save(view, "settings-builder-" + suffix, dark);
        EXPECT_NE(general, builder) << "each section shows its own pane";
    }
    appearance.setAppearance(Appearance::Light);

    // Webhooks: on, the local network chosen, one endpoint without auth.
    preferences.setValue(PreferenceKeys::webhookBinding, QStringLiteral("lan"));
    const auto endpoint = [](const QString& path, bool auth) {
        return WebhookServer::Registration{path, "POST", "loopback", auth,
                                           auth ? QStringLiteral("0123456789abcdef") : QString(), 0,
                                           [](const Payload&) {}};
    };
    ASSERT_TRUE(webhooks.registerEndpoint(QUuid::createUuid(), endpoint("/invoices", true)).has_value());
    ASSERT_TRUE(webhooks.registerEndpoint(QUuid::createUuid(), endpoint("/github-push", false)).has_value());
    view.select(SettingsSection::Webhooks);
    const QImage lan = save(view, "settings-webhooks-lan-warning");
    expectWritten(lan, view, QStringLiteral("missing required auth"));
    preferences.setValue(PreferenceKeys::webhookEnabled, false);
    const QImage off = save(view, "settings-webhooks-off");
    EXPECT_NE(lan, off) << "switching webhooks off changes the pane";
    preferences.setValue(PreferenceKeys::webhookEnabled, true);

    // AI providers: three, the second the default.
    AIProviderConfig ollama{QUuid::createUuid(), "Ollama (Local)", AIProviderType::ollama, "http://localhost:11434",
                            std::nullopt, "llama3.2:latest", false};
    AIProviderConfig claude{QUuid::createUuid(), "Claude", AIProviderType::anthropic, "https://api.anthropic.com",
                            QStringLiteral("api_key_X"), "claude-sonnet-4-5-20250929", false};
    AIProviderConfig router{QUuid::createUuid(), "OpenRouter", AIProviderType::openRouter, "https://openrouter.ai/api",
                            QStringLiteral("api_key_Y"), "", false};
    providers->addProvider(ollama);
    providers->addProvider(claude);
    providers->addProvider(router);
    providers->setDefaultProvider(claude.id);
    view.select(SettingsSection::AIProviders);
    const QImage listed = save(view, "settings-providers-light");
    for (const QString& name : {QStringLiteral("Ollama (Local)"), QStringLiteral("Claude"), QStringLiteral("OpenRouter")})
        expectWritten(listed, view, name);
    expectWritten(listed, view, QStringLiteral("Default"));

    auto* pane = qobject_cast<AIProvidersPane*>(view.pane());
    ASSERT_TRUE(pane);
    pane->openAddSheet();
    ASSERT_TRUE(pane->sheet());
    pane->sheet()->presenter().setType(AIProviderType::openAI);
    const QImage sheet = save(*pane->sheet(), "settings-provider-sheet-light");
    EXPECT_GT(screenprobe::inkPixels(sheet, {}, 40), 1000) << "the sheet's fields are written";
    pane->sheet()->reject();

    // AI agents: on and listening, three flows, one of them destructive.
    storeFlow("beta", {"trigger.input", "action.notification"}, false);
    storeFlow("Alpha", {"trigger.input", "action.delete_file"}, true);
    storeFlow("alpha 2", {"trigger.schedule", "utility.log"}, false);
    preferences.setValue(PreferenceKeys::mcpAgentRunsEnabled, true);
    ASSERT_TRUE(waitUntil([&] { return mcp->isListening(); }));
    claudePresent = true;
    for (Appearance look : {Appearance::Light, Appearance::Dark}) {
        appearance.setAppearance(look);
        view.select(SettingsSection::General);
        view.select(SettingsSection::AIAgents);
        auto* agents = qobject_cast<AIAgentsPane*>(view.pane());
        ASSERT_TRUE(agents);
        ASSERT_TRUE(waitUntil([&] { return !agents->isLoading(); }));
        const bool dark = look == Appearance::Dark;
        const QImage shown = save(view, QStringLiteral("settings-agents-") + (dark ? "dark" : "light"), dark);
        expectWritten(shown, view, QStringLiteral("Claude Desktop"));
        // The whole page, below the fold too.
        auto* page = agents->findChild<SettingsPage*>();
        ASSERT_TRUE(page);
        QWidget* content = page->widget();
        content->resize(page->viewport()->width(), content->sizeHint().height());
        const QImage page_ = save(*content, QStringLiteral("settings-agents-page-") + (dark ? "dark" : "light"), dark);
        // The three flows are listed, one row each.
        auto* flows = content->findChild<ExposedFlowsView*>();
        ASSERT_TRUE(flows);
        EXPECT_EQ(flows->model()->rowCount(), 3);
        EXPECT_GT(screenprobe::inkPixels(page_, screenprobe::rectOf(page_, *content, *flows), 40), 300);
    }
}

}  // namespace
