// Renders every settings pane offscreen to PNG, as a person would see it, into
// FERROWISPS_SCREENS_DIR (or a folder beside the test binary).
#include "ui/settings/aiagentspane.h"
#include "ui/settings/aiproviderspane.h"
#include "ui/settings/providersheet.h"
#include "ui/settings/providersheetpresenter.h"
#include "ui/settings/settingsview.h"
#include "ui/settings/settingswidgets.h"
#include "ui/settings/webhookspane.h"

#include "model/workflow.h"
#include "settingsfixture.h"
#include "support/screensdir.h"

#include <QApplication>

namespace {

void save(QWidget& widget, const QString& name)
{
    QCoreApplication::processEvents();
    const QPixmap picture = widget.grab();
    ASSERT_FALSE(picture.isNull());
    ASSERT_TRUE(picture.save(screensDir() + "/" + name + ".png")) << name.toStdString();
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
        view.select(SettingsSection::General);
        save(view, "settings-general-" + suffix);
        view.select(SettingsSection::Experimental);
        save(view, "settings-builder-" + suffix);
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
    save(view, "settings-webhooks-lan-warning");
    preferences.setValue(PreferenceKeys::webhookEnabled, false);
    save(view, "settings-webhooks-off");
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
    save(view, "settings-providers-light");

    auto* pane = qobject_cast<AIProvidersPane*>(view.pane());
    ASSERT_TRUE(pane);
    pane->openAddSheet();
    ASSERT_TRUE(pane->sheet());
    pane->sheet()->presenter().setType(AIProviderType::openAI);
    save(*pane->sheet(), "settings-provider-sheet-light");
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
        save(view, QStringLiteral("settings-agents-") + (look == Appearance::Light ? "light" : "dark"));
        // The whole page, below the fold too.
        auto* page = agents->findChild<SettingsPage*>();
        ASSERT_TRUE(page);
        QWidget* content = page->widget();
        content->resize(page->viewport()->width(), content->sizeHint().height());
        save(*content, QStringLiteral("settings-agents-page-") + (look == Appearance::Light ? "light" : "dark"));
    }
}

}  // namespace
