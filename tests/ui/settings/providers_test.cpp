// The AI Providers pane and the provider sheet, over a provider manager in
// memory, the test keyring, the manual scheduler and loopback model servers.
#include "ui/settings/aiproviderspane.h"
#include "ui/settings/aiproviderspresenter.h"
#include "ui/settings/providersheet.h"
#include "ui/settings/providersheetpresenter.h"
#include "ui/settings/settingswidgets.h"
#include "ui/common/settingsaccent.h"

#include "ai/aiservice.h"
#include "settingsfixture.h"
#include "platform/backgroundqueue.h"
#include "support/loopbackhttpserver.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QToolButton>

#include <condition_variable>
#include <mutex>

namespace {

using Request = LoopbackHttpServer::Request;
using Reply = LoopbackHttpServer::Reply;

// A model server whose answers can be held back until the test lets them go.
class ModelServer {
public:
    ModelServer()
        : server([this](const Request& request) {
              std::unique_lock lock(mutex);
              ++arrived;
              changed.notify_all();
              changed.wait(lock, [this] { return !holding; });
              const QByteArray auth = request.header("Authorization");
              const QByteArray model = auth.isEmpty() ? QByteArray("open-model") : "model-for-" + auth.mid(7);
              if (request.target.startsWith("/api/tags"))
                  return Reply::json(R"({"models":[{"name":")" + model + R"("}]})");
              return Reply::json(R"({"data":[{"id":")" + model + R"("},{"id":"second"}]})");
          })
    {
    }
    ~ModelServer() { release(); }
    QString url() const { return QString::fromLatin1(server.url("")).chopped(server.url("").endsWith('/') ? 1 : 0); }
    void hold()
    {
        std::lock_guard lock(mutex);
        holding = true;
    }
    void release()
    {
        std::lock_guard lock(mutex);
        holding = false;
        changed.notify_all();
    }
    bool waitForArrivals(int count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return arrived >= count; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    int arrived = 0;
    LoopbackHttpServer server;
};

class ProvidersTest : public SettingsFixture {
protected:
    ProvidersTest()
    {
        hosts.ollamaBaseURL = local.url();
        hosts.lmStudioBaseURL = local.url();
        hosts.openAIBaseURL = cloud.url();
        hosts.openRouterBaseURL = cloud.url() + "/api";
        hosts.googleAIBaseURL = cloud.url();
    }
    SettingsServices sheetServices()
    {
        SettingsServices s = services();
        s.formClients.hosts = hosts;
        return s;
    }
    // A sheet and its presenter, as the pane makes them.
    std::unique_ptr<ProviderSheet> openSheet(std::optional<AIProviderConfig> existing = std::nullopt)
    {
        auto* form = new ProviderSheetPresenter(sheetServices(), std::move(existing));
        auto sheet = std::make_unique<ProviderSheet>(*form);
        form->setParent(sheet.get());
        sheet->show();
        return sheet;
    }
    static bool settled(const ProviderSheet& sheet)
    {
        return waitUntil([&] { return !sheet.presenter().isFetchingModels(); });
    }

    ModelServer local;
    ModelServer cloud;
    AIProviderHosts hosts;
};

TEST_F(ProvidersTest, NewSheetStartsOnTheLocalServerAndSavesWhenNamedOrModelled)
{
    auto sheet = openSheet();
    EXPECT_EQ(sheet->presenter().type(), AIProviderType::ollama);
    EXPECT_EQ(sheet->nameField()->placeholderText(), QStringLiteral("Ollama"));
    EXPECT_EQ(sheet->baseURLField()->text(), local.url());
    EXPECT_TRUE(sheet->authenticationSection()->isHidden());
    EXPECT_EQ(sheet->size(), QSize(560, 560));
    EXPECT_EQ(sheet->saveButton()->text(), QStringLiteral("Add Provider"));

    // Shown, it asks the local server at once and picks its first model.
    ASSERT_TRUE(settled(*sheet));
    EXPECT_EQ(sheet->presenter().availableModels(), QStringList{"open-model"});
    EXPECT_EQ(sheet->presenter().defaultModel(), QStringLiteral("open-model"));
    EXPECT_FALSE(sheet->presenter().isSaveDisabled()) << "a model alone is enough";

    // Save exactly when a name or a model is set (and the address is one).
    const struct {
        QString name;
        int modelIndex;  // 0: "Select…"
        QString url;
        bool enabled;
    } cases[] = {
        {"", 0, local.url(), false}, {"Mine", 0, local.url(), true}, {"", 1, local.url(), true},
        {"Mine", 1, "localhost:11434", false}, {"Mine", 1, "ftp://host", false}, {"Mine", 1, "http://", false},
    };
    for (const auto& c : cases) {
        sheet->nameField()->setText(c.name);
        sheet->modelPicker()->setCurrentIndex(c.modelIndex);
        sheet->baseURLField()->setText(c.url);
        EXPECT_EQ(sheet->saveButton()->isEnabled(), c.enabled) << c.name.toStdString() << " " << c.url.toStdString();
        EXPECT_EQ(sheet->presenter().baseURLProblem().isEmpty(), !c.url.startsWith("ftp") && c.url.startsWith("http://1"))
            << c.url.toStdString();
    }
}

TEST_F(ProvidersTest, ChangingTheTypeResetsTheAddressFillsAnEmptyNameAndClearsModels)
{
    auto sheet = openSheet();
    ASSERT_TRUE(settled(*sheet));
    sheet->presenter().setType(AIProviderType::openAICompatible);
    EXPECT_EQ(sheet->nameField()->text(), QStringLiteral("OpenAI Compatible"));
    sheet->baseURLField()->setText(QStringLiteral("http://10.0.0.5:8000"));
    sheet->presenter().setType(AIProviderType::openAI);
    EXPECT_EQ(sheet->nameField()->text(), QStringLiteral("OpenAI Compatible")) << "a name is kept";
    EXPECT_EQ(sheet->baseURLField()->text(), cloud.url());
    EXPECT_TRUE(sheet->presenter().availableModels().isEmpty());
    EXPECT_TRUE(sheet->presenter().defaultModel().isEmpty());
    EXPECT_FALSE(sheet->presenter().isFetchingModels()) << "no key, no request";
    EXPECT_FALSE(sheet->refreshButton()->isEnabled());
    EXPECT_EQ(sheet->statusLabel()->text(), QStringLiteral("Enter an API key above to load models."));
    EXPECT_TRUE(sheet->baseURLRow()->isHidden());
    EXPECT_FALSE(sheet->keyPageLink()->text().isEmpty());
    sheet->presenter().setType(AIProviderType::openAICompatible);
    EXPECT_EQ(sheet->baseURLField()->text(), cloud.url()) << "the typed address is not brought back";
}

// A failed fetch from a local server asked without a key says to look at the
// server, not at a key the provider never needed.
TEST_F(ProvidersTest, AFailedFetchBlamesTheKeyOnlyWhenOneWasSent)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString nobody = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    const struct {
        AIProviderType type;
        QString key;
        QString error;
    } cases[] = {
        {AIProviderType::ollama, "", ProviderSheetPresenter::serverFailedText},
        {AIProviderType::lmStudio, "", ProviderSheetPresenter::serverFailedText},
        {AIProviderType::lmStudio, "sk-local", ProviderSheetPresenter::fetchFailedText},
        {AIProviderType::openAICompatible, "sk-remote", ProviderSheetPresenter::fetchFailedText},
    };
    for (const auto& c : cases) {
        auto sheet = openSheet();
        ASSERT_TRUE(settled(*sheet));
        sheet->presenter().setType(c.type);
        sheet->baseURLField()->setText(nobody);
        sheet->keyField()->setText(c.key);
        sheet->presenter().loadModels(false);
        ASSERT_TRUE(settled(*sheet));
        EXPECT_EQ(sheet->presenter().fetchError(), std::optional<QString>(c.error)) << aiProviderTypeDisplayName(c.type).toStdString();
        EXPECT_TRUE(sheet->errorLabel()->text().endsWith(c.error));
    }
}

TEST_F(ProvidersTest, TypingAKeyAsksOncePerPauseAndStoresItUnderTheProvidersId)
{
    auto sheet = openSheet();
    ASSERT_TRUE(settled(*sheet));
    sheet->presenter().setType(AIProviderType::openAI);
    QTest::keyClicks(sheet->keyField(), QStringLiteral("sk"));
    scheduler.advance(0.5);
    QTest::keyClicks(sheet->keyField(), QStringLiteral("-1"));
    scheduler.advance(0.5);
    EXPECT_EQ(cloud.server.requestCount(), 0) << "each keystroke waits again";
    scheduler.advance(0.1);
    ASSERT_TRUE(settled(*sheet));
    ASSERT_EQ(cloud.server.requestCount(), 1);
    EXPECT_EQ(cloud.server.requests().front().header("Authorization"), QByteArray("Bearer sk-1"));
    EXPECT_EQ(sheet->presenter().availableModels(), (QStringList{"model-for-sk-1", "second"}));

    // The key is written off the main thread; the sheet closes once it is.
    EXPECT_FALSE(sheet->save());
    ASSERT_TRUE(waitUntil([&] { return sheet->result() == QDialog::Accepted; }));
    const QList<AIProviderConfig> saved = providers->providers();
    ASSERT_EQ(saved.size(), 1);
    const QString reference = QStringLiteral("api_key_") + saved[0].id.toString(QUuid::WithoutBraces).toUpper();
    EXPECT_EQ(saved[0].apiKeyRef, reference);
    EXPECT_EQ(credentials.readSecret(reference).value(), QStringLiteral("sk-1"));
    EXPECT_EQ(saved[0].name, QStringLiteral("OpenAI"));
    EXPECT_EQ(saved[0].defaultModel, QStringLiteral("model-for-sk-1"));
    EXPECT_TRUE(saved[0].isDefault) << "the first provider becomes the default";

    // The saved provider answers with its stored key, as an AI node asks it.
    AIServiceEnvironment environment;
    environment.credentials = &credentials;
    environment.hosts = hosts;
    EXPECT_EQ(makeAIService(saved[0], environment)->listModels(), (QStringList{"model-for-sk-1", "second"}));
}

TEST_F(ProvidersTest, AFailedKeyWriteKeepsTheSheetOpenAndSavesNothing)
{
    auto sheet = openSheet();
    ASSERT_TRUE(settled(*sheet));
    sheet->presenter().setType(AIProviderType::anthropic);
    credentials.failWrites = true;
    sheet->keyField()->setText(QStringLiteral("secret"));
    EXPECT_FALSE(sheet->save());
    ASSERT_TRUE(waitUntil([&] { return !sheet->presenter().isSaving(); }));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->saveErrorLabel()->text(), QStringLiteral("Couldn't store the API key: Refused"));
    EXPECT_TRUE(providers->providers().isEmpty());
}

TEST_F(ProvidersTest, OnlyTheNewestAnswerCountsAndACancelledFetchLeavesNoSpinner)
{
    auto sheet = openSheet();
    ASSERT_TRUE(settled(*sheet));
    sheet->presenter().setType(AIProviderType::openAI);
    cloud.hold();
    sheet->keyField()->setText(QStringLiteral("old"));
    scheduler.advance(0.6);
    ASSERT_TRUE(cloud.waitForArrivals(1));
    EXPECT_TRUE(sheet->presenter().isFetchingModels());
    EXPECT_EQ(sheet->statusLabel()->text(), QStringLiteral("Fetching available models…"));

    // The key is cleared: no new request, and the pending one stops counting.
    sheet->keyField()->clear();
    EXPECT_FALSE(sheet->presenter().isFetchingModels());
    EXPECT_EQ(sheet->statusLabel()->text(), QStringLiteral("Enter an API key above to load models."));

    // A newer request overtakes the held one.
    sheet->keyField()->setText(QStringLiteral("new"));
    scheduler.advance(0.6);
    ASSERT_TRUE(cloud.waitForArrivals(2));
    cloud.release();
    ASSERT_TRUE(settled(*sheet));
    ASSERT_TRUE(waitUntil([&] { return !sheet->presenter().availableModels().isEmpty(); }));
    // The older answer, which may come last, is dropped.
    QCoreApplication::processEvents();
    EXPECT_EQ(sheet->presenter().availableModels(), (QStringList{"model-for-new", "second"}));
    EXPECT_FALSE(sheet->presenter().fetchError().has_value());
}

TEST_F(ProvidersTest, TheStoredKeyGoesOnlyToTheSavedAddress)
{
    ASSERT_TRUE(credentials.writeSecret(QStringLiteral("api_key_S"), QStringLiteral("stored")).has_value());
    AIProviderConfig saved{QUuid::createUuid(), "Lab", AIProviderType::openAICompatible, local.url(),
                           QStringLiteral("api_key_S"), "m", false};
    makeProviders().addProvider(saved);

    auto sheet = openSheet(saved);
    EXPECT_FALSE(sheet->typePicker()->isEnabled());
    EXPECT_EQ(sheet->keyField()->placeholderText(), QStringLiteral("Leave blank to keep existing"));
    ASSERT_TRUE(settled(*sheet));
    ASSERT_EQ(local.server.requestCount(), 1) << "editing with a stored key asks at once";
    EXPECT_EQ(local.server.requests().back().header("Authorization"), QByteArray("Bearer stored"));
    EXPECT_EQ(sheet->presenter().defaultModel(), QStringLiteral("m")) << "a chosen model is kept";

    // Another address gets no stored key.
    sheet->baseURLField()->setText(cloud.url());
    sheet->refreshButton()->click();
    ASSERT_TRUE(settled(*sheet));
    ASSERT_EQ(cloud.server.requestCount(), 1);
    EXPECT_FALSE(cloud.server.requests().back().hasHeader("Authorization"));

    // A key over plain http to another machine is pointed out.
    sheet->baseURLField()->setText(QStringLiteral("http://192.0.2.7:8000"));
    sheet->keyField()->setText(QStringLiteral("typed"));
    EXPECT_TRUE(sheet->presenter().plainHTTPWarning().contains(QStringLiteral("192.0.2.7")));
    sheet->baseURLField()->setText(local.url());
    EXPECT_TRUE(sheet->presenter().plainHTTPWarning().isEmpty()) << "loopback is fine";

    // Saving a blank key keeps the stored one; a typed key replaces it.
    sheet->keyField()->clear();
    ASSERT_TRUE(sheet->save());
    EXPECT_EQ(providers->providers().first().apiKeyRef, QStringLiteral("api_key_S"));
    EXPECT_EQ(credentials.readSecret(QStringLiteral("api_key_S")).value(), QStringLiteral("stored"));
}

// The stored key the keyring will not give is not taken for "no key": the
// model list fails with the keyring's own reason and nothing is asked.
TEST_F(ProvidersTest, AStoredKeyTheKeyringWillNotGiveAsksNothing)
{
    ASSERT_TRUE(credentials.writeSecret(QStringLiteral("api_key_S"), QStringLiteral("stored")).has_value());
    AIProviderConfig saved{QUuid::createUuid(), "Lab", AIProviderType::openAICompatible, local.url(),
                           QStringLiteral("api_key_S"), "m", false};
    makeProviders().addProvider(saved);
    credentials.locked = true;

    auto sheet = openSheet(saved);
    ASSERT_TRUE(settled(*sheet));
    EXPECT_EQ(sheet->presenter().fetchError(), std::optional<QString>(QStringLiteral("The keyring is locked")));
    EXPECT_EQ(local.server.requestCount(), 0);

    // A key typed into the form needs no keyring.
    sheet->keyField()->setText(QStringLiteral("typed"));
    sheet->presenter().loadModels(false);
    ASSERT_TRUE(settled(*sheet));
    EXPECT_FALSE(sheet->presenter().fetchError().has_value());
    ASSERT_EQ(local.server.requestCount(), 1);
    EXPECT_EQ(local.server.requests().back().header("Authorization"), QByteArray("Bearer typed"));
}

TEST_F(ProvidersTest, EscapeCancelsAndReturnSaves)
{
    auto cancelled = openSheet();
    ASSERT_TRUE(settled(*cancelled));
    cancelled->nameField()->setText(QStringLiteral("Dropped"));
    QTest::keyClick(cancelled->nameField(), Qt::Key_Escape);
    EXPECT_FALSE(cancelled->isVisible());
    EXPECT_EQ(cancelled->result(), QDialog::Rejected);
    EXPECT_TRUE(providers->providers().isEmpty());

    auto saved = openSheet();
    ASSERT_TRUE(settled(*saved));
    saved->nameField()->setText(QStringLiteral("Kept"));
    QTest::keyClick(saved->nameField(), Qt::Key_Return);
    EXPECT_EQ(saved->result(), QDialog::Accepted);
    ASSERT_EQ(providers->providers().size(), 1);
    EXPECT_EQ(providers->providers().first().name, QStringLiteral("Kept"));
}

TEST_F(ProvidersTest, NoKeyIsWrittenForAProviderRemovedMeanwhile)
{
    AIProviderConfig saved{QUuid::createUuid(), "Gone", AIProviderType::anthropic, "https://api.anthropic.com",
                           std::nullopt, "", false};
    makeProviders().addProvider(saved);
    auto sheet = openSheet(saved);
    sheet->keyField()->setText(QStringLiteral("late"));
    providers->removeProvider(saved.id);
    EXPECT_TRUE(sheet->save());
    EXPECT_FALSE(credentials.readSecret(ProviderSheetPresenter::keyReference(saved.id)).has_value());
    EXPECT_TRUE(providers->providers().isEmpty());
}

// The sheet's presenter alone, without a widget: the form, one request per
// pause in typing, and what save() stores.
TEST_F(ProvidersTest, SheetPresenterAsksOncePerPauseAndStoresTheForm)
{
    ProviderSheetPresenter form(sheetServices(), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return !form.isFetchingModels(); }));
    EXPECT_EQ(form.availableModels(), QStringList{"open-model"});

    QStringList names;
    QObject::connect(&form, &ProviderSheetPresenter::nameChanged, [&](const QString& name) { names << name; });
    form.setType(AIProviderType::openRouter);
    EXPECT_EQ(form.baseURL(), cloud.url() + "/api");
    EXPECT_EQ(names, QStringList{"OpenRouter"}) << "an empty name takes the type's";
    EXPECT_TRUE(form.defaultModel().isEmpty());
    form.setKey(QStringLiteral("first"));
    form.setKey(QStringLiteral("second"));
    scheduler.advance(ProviderSheetPresenter::debounceSeconds);
    ASSERT_TRUE(waitUntil([&] { return !form.isFetchingModels(); }));
    ASSERT_EQ(cloud.server.requestCount(), 1) << "two quick keys, one request";
    EXPECT_EQ(cloud.server.requests().front().header("Authorization"), QByteArray("Bearer second"));
    form.chooseModel(QStringLiteral("second"));

    bool stored = false;
    QObject::connect(&form, &ProviderSheetPresenter::saved, [&] { stored = true; });
    EXPECT_FALSE(form.save()) << "a typed key is written first";
    ASSERT_TRUE(waitUntil([&] { return stored; }));
    ASSERT_EQ(providers->providers().size(), 1);
    const AIProviderConfig saved = providers->providers().first();
    EXPECT_EQ(saved.name, QStringLiteral("OpenRouter"));
    EXPECT_EQ(saved.defaultModel, QStringLiteral("second"));
    EXPECT_EQ(credentials.readSecret(ProviderSheetPresenter::keyReference(saved.id)).value(), QStringLiteral("second"));
}

// The pane's presenter alone: the manager's changes announced, and two quick
// changes of the default stored in the order made.
TEST_F(ProvidersTest, PanePresenterFollowsTheManagerAndStoresTheLastDefault)
{
    AIProvidersPresenter presenter(sheetServices());
    EXPECT_EQ(presenter.currentHeader(), (AIProvidersPresenter::Header{
                                             "No provider configured", "", "Add one to use AI nodes in your workflows.", false}));
    int changes = 0;
    QObject::connect(&presenter, &AIProvidersPresenter::providersChanged, [&] { ++changes; });
    const AIProviderConfig a{QUuid::createUuid(), "A", AIProviderType::openAI, "https://x", std::nullopt, "", false};
    const AIProviderConfig b{QUuid::createUuid(), "B", AIProviderType::ollama, "http://h", std::nullopt, "", false};
    providers->addProvider(a);
    providers->addProvider(b);
    EXPECT_EQ(changes, 2);

    presenter.setDefault(b.id);
    presenter.setDefault(a.id);
    EXPECT_EQ(presenter.currentHeader().title, QStringLiteral("A"));
    // What is stored is what a manager reading it afresh finds.
    EXPECT_EQ(makeProviders().defaultProvider()->id, a.id);

    AIProvidersPresenter again(sheetServices());
    again.remove(a.id);
    EXPECT_EQ(again.providers().size(), 1);
    EXPECT_EQ(again.currentHeader().title, QStringLiteral("B"));
}

using ProvidersPaneTest = ProvidersTest;

TEST_F(ProvidersPaneTest, TilesMenusAndTheDefaultFollowTheManager)
{
    AIProvidersPresenter presenter(sheetServices());
    AIProvidersPane pane(presenter);
    EXPECT_EQ(pane.hero()->titleText(), QStringLiteral("No provider configured"));
    EXPECT_EQ(pane.hero()->subtitleText(), QStringLiteral("Add one to use AI nodes in your workflows."));
    EXPECT_EQ(pane.hero()->accent(), SettingsAccent::inactive());
    EXPECT_TRUE(pane.tiles().isEmpty());

    ASSERT_TRUE(credentials.writeSecret("api_key_A", "a").has_value());
    ASSERT_TRUE(credentials.writeSecret("api_key_shared", "s").has_value());
    AIProviderConfig a{QUuid::createUuid(), "A", AIProviderType::openAI, "https://x", QStringLiteral("api_key_A"),
                       "gpt", false};
    AIProviderConfig b{QUuid::createUuid(), "B", AIProviderType::ollama, "", QStringLiteral("api_key_shared"), "", false};
    AIProviderConfig c{QUuid::createUuid(), "C", AIProviderType::lmStudio, "http://h", QStringLiteral("api_key_shared"),
                       "", false};
    for (const auto& p : {a, b, c})
        providers->addProvider(p);
    ASSERT_EQ(pane.tiles().size(), 3);
    EXPECT_EQ(pane.hero()->titleText(), QStringLiteral("A"));
    EXPECT_EQ(pane.hero()->subtitleText(), QStringLiteral("OpenAI · https://x"));
    EXPECT_EQ(pane.hero()->accent(), SettingsAccent::aiProviders());

    const auto entries = [](ProviderTile* tile) {
        QStringList names;
        for (QAction* action : tile->menu()->actions())
            names << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return names;
    };
    EXPECT_TRUE(pane.tiles()[0]->badge());
    EXPECT_EQ(entries(pane.tiles()[0]), (QStringList{"Edit", "-", "Remove"}));
    EXPECT_FALSE(pane.tiles()[1]->badge());
    EXPECT_EQ(entries(pane.tiles()[1]), (QStringList{"Edit", "Set as Default", "-", "Remove"}));
    EXPECT_FALSE(pane.tiles()[1]->modelLabel()) << "no model, no line";

    // Removing the default makes the first remaining one the default; the key
    // no provider uses any more goes, a shared one stays.
    pane.tiles()[0]->menu()->actions().last()->trigger();
    QCoreApplication::processEvents();
    ASSERT_EQ(pane.tiles().size(), 2);
    EXPECT_EQ(pane.hero()->titleText(), QStringLiteral("B"));
    EXPECT_EQ(pane.hero()->subtitleText(), QStringLiteral("Ollama · "));
    EXPECT_TRUE(pane.tiles()[0]->badge());
    EXPECT_FALSE(credentials.readSecret("api_key_A").has_value());
    providers->removeProvider(b.id);
    EXPECT_TRUE(credentials.readSecret("api_key_shared").has_value());

    // Edit opens a sheet; closing it in any way lets Edit open one again.
    pane.tiles()[0]->menu()->actions().first()->trigger();
    ASSERT_TRUE(pane.sheet());
    EXPECT_TRUE(pane.sheet()->presenter().isEditing());
    pane.sheet()->reject();
    QCoreApplication::processEvents();
    pane.tiles()[0]->menu()->actions().first()->trigger();
    ASSERT_TRUE(pane.sheet());
    pane.sheet()->reject();
}

namespace {

// Holds every caller until opened: a keyring that does not answer (stopped,
// or showing its unlock prompt) until the test lets it.
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    void pass()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return open; });
    }
    void release()
    {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        changed.notify_all();
    }
};

class GatedProviderStore final : public ProviderConfigStore {
public:
    GatedProviderStore(ProviderConfigStore& inner, Gate& gate) : m_inner(inner), m_gate(gate) { }
    std::expected<std::optional<QByteArray>, Error> load() const override
    {
        m_gate.pass();
        return m_inner.load();
    }
    std::expected<void, Error> save(const QByteArray& document) override
    {
        m_gate.pass();
        return m_inner.save(document);
    }

private:
    ProviderConfigStore& m_inner;
    Gate& m_gate;
};

class GatedCredentials final : public CredentialStore {
public:
    GatedCredentials(CredentialStore& inner, Gate& gate) : m_inner(inner), m_gate(gate) { }
    std::expected<QString, SecretError> readSecret(const QString& key) const override
    {
        m_gate.pass();
        return m_inner.readSecret(key);
    }
    std::expected<void, SecretError> writeSecret(const QString& key, const QString& value) override
    {
        m_gate.pass();
        return m_inner.writeSecret(key, value);
    }
    std::expected<void, SecretError> removeSecret(const QString& key) override
    {
        m_gate.pass();
        return m_inner.removeSecret(key);
    }

private:
    CredentialStore& m_inner;
    Gate& m_gate;
};

}  // namespace

// A keyring that does not answer holds neither the pane nor the sheet: both
// answer at once, the pane says the list is being read, Save waits for its
// key; once the keyring answers, the list and the saved key are taken in
// without anything being opened again.
TEST_F(ProvidersPaneTest, AKeyringThatDoesNotAnswerHoldsNeitherThePaneNorTheSheet)
{
    const AIProviderConfig kept{QUuid::createUuid(), "Kept", AIProviderType::ollama, local.url(), std::nullopt, "", true};
    providerStore->document = encodeAIProviderList({kept});
    Gate listGate;
    Gate keyGate;
    GatedProviderStore list(*providerStore, listGate);
    GatedCredentials keys(credentials, keyGate);
    BackgroundQueue keyring(QStringLiteral("keyring"), 1);
    providers = std::make_unique<AIProviderManager>(AIProviderManager::Dependencies{
        .store = std::shared_ptr<ProviderConfigStore>(&list, [](ProviderConfigStore*) {}),
        .clock = clock,
        .credentials = &keys,
        .storeElsewhere = [&keyring](std::function<void()> job) { keyring.start(std::move(job)); },
    });
    SettingsServices s = sheetServices();
    s.credentials = keys;
    AIProvidersPresenter presenter(s);
    AIProvidersPane pane(presenter);
    EXPECT_TRUE(pane.tiles().isEmpty());
    EXPECT_FALSE(pane.integrityBanner()->isHidden());
    EXPECT_EQ(pane.integrityText()->text(), AIProviderManager::readingMessage);
    EXPECT_EQ(presenter.currentHeader(), AIProvidersPresenter::readingHeader);

    auto* form = new ProviderSheetPresenter(s, std::nullopt);
    ProviderSheet sheet(*form);
    form->setParent(&sheet);
    sheet.show();
    form->setType(AIProviderType::openAI);
    sheet.keyField()->setText(QStringLiteral("sk-late"));
    sheet.nameField()->setText(QStringLiteral("Late"));
    EXPECT_FALSE(sheet.save());
    EXPECT_TRUE(form->isSaving());
    EXPECT_FALSE(sheet.saveButton()->isEnabled()) << "one save at a time";
    EXPECT_TRUE(sheet.isVisible());

    listGate.release();
    ASSERT_TRUE(waitUntil([&] { return pane.tiles().size() == 1; }));
    EXPECT_TRUE(pane.integrityBanner()->isHidden());
    keyGate.release();
    ASSERT_TRUE(waitUntil([&] { return sheet.result() == QDialog::Accepted; }));
    ASSERT_TRUE(waitUntil([&] { return pane.tiles().size() == 2; }));
    const AIProviderConfig late = providers->providers().at(1);
    EXPECT_EQ(late.name, QStringLiteral("Late"));
    EXPECT_EQ(credentials.readSecret(*late.apiKeyRef).value(), QStringLiteral("sk-late"));
    ASSERT_TRUE(waitUntil([&] { return decodeAIProviderList(*providerStore->document).value_or(QList<AIProviderConfig>()).size() == 2; }));
    keyring.close();
}

// A list the keyring would not give is asked for again on the scheduler for
// as long as the keyring does not answer, and shown once it does, without the
// user going elsewhere; until then the header never says that no provider is
// configured.
TEST_F(ProvidersPaneTest, TheListComesBackByItselfOnceTheKeyringAnswers)
{
    const AIProviderConfig kept{QUuid::createUuid(), "Kept", AIProviderType::ollama, local.url(), std::nullopt, "", true};
    providerStore->document = encodeAIProviderList({kept});
    providerStore->locked = true;
    BackgroundQueue keyring(QStringLiteral("keyring"), 1);
    providers = std::make_unique<AIProviderManager>(AIProviderManager::Dependencies{
        .store = providerStore,
        .clock = clock,
        .credentials = &credentials,
        .storeElsewhere = [&keyring](std::function<void()> job) { keyring.start(std::move(job)); },
    });
    AIProvidersPresenter presenter(sheetServices());
    AIProvidersPane pane(presenter);
    int announced = 0;
    QObject::connect(&presenter, &AIProvidersPresenter::headerChanged, [&] { ++announced; });
    // Each read ends with one announcement, after which the presenter has
    // decided whether to ask again.
    const auto unreadAfter = [&](int reads) {
        return waitUntil([&] {
            return announced >= reads && providerStore->loads == reads
                   && presenter.currentHeader() == AIProvidersPresenter::unreadableHeader;
        });
    };

    // Being read, or read and refused, by the time it is looked at: either
    // way not an empty list.
    EXPECT_NE(presenter.currentHeader().title, QStringLiteral("No provider configured"));
    ASSERT_TRUE(unreadAfter(1));
    EXPECT_TRUE(pane.tiles().isEmpty());
    EXPECT_EQ(pane.integrityText()->text(), AIProviderManager::unavailableMessage);

    // Not before its time; then again while the keyring still refuses.
    scheduler.advance(AIProvidersPresenter::rereadSeconds - 0.1);
    EXPECT_EQ(providerStore->loads, 1);
    scheduler.advance(0.1);
    ASSERT_TRUE(unreadAfter(2));
    EXPECT_NE(presenter.currentHeader().title, QStringLiteral("No provider configured"));

    providerStore->locked = false;
    scheduler.advance(AIProvidersPresenter::rereadSeconds);
    ASSERT_TRUE(waitUntil([&] { return pane.tiles().size() == 1; }));
    EXPECT_EQ(presenter.currentHeader().title, QStringLiteral("Kept"));
    EXPECT_TRUE(pane.integrityBanner()->isHidden());

    // Read: nothing more is asked.
    scheduler.advance(10 * AIProvidersPresenter::rereadSeconds);
    EXPECT_EQ(providerStore->loads, 3);
    keyring.close();
}

TEST_F(ProvidersPaneTest, BannersSayWhenTheListOrTheKeysAreNotWhereTheyShouldBe)
{
    providerStore->locked = true;
    makeProviders();
    SettingsServices s = sheetServices();
    s.keysInFallbackFile = [] { return true; };
    AIProvidersPresenter presenter(s);
    AIProvidersPane pane(presenter);
    EXPECT_FALSE(pane.integrityBanner()->isHidden());
    EXPECT_EQ(pane.integrityText()->text(), AIProviderManager::unavailableMessage);
    EXPECT_FALSE(pane.fallbackBanner()->isHidden());
    pane.integrityDismiss()->click();
    EXPECT_TRUE(pane.integrityBanner()->isHidden());
    EXPECT_FALSE(providers->integrityFailureMessage().has_value());
}

}  // namespace
