#include "ai/aiprovidermanager.h"

#include "platform/preferences.h"
#include "support/manualclock.h"
#include "support/secretcollection.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

class FakeStore final : public ProviderConfigStore {
public:
    std::expected<std::optional<QByteArray>, Error> load() const override
    {
        ++loads;
        if (failLoad)
            return std::unexpected(Error { Error::Kind::loadFailed, "locked" });
        return stored;
    }
    std::expected<void, Error> save(const QByteArray& document) override
    {
        ++saves;
        stored = document;
        return {};
    }
    bool failLoad = false;
    std::optional<QByteArray> stored;
    int saves = 0;
    mutable std::atomic<int> loads = 0;
};

class ListingService final : public AIService {
public:
    explicit ListingService(std::function<QStringList()> list) : m_list(std::move(list)) { }
    AICompletionResult complete(const AICompletionRequest&) const override { return {}; }
    ChatCompletionResponse chat(const ChatCompletionRequest&) const override { return {}; }
    QStringList listModels() const override { return m_list(); }

private:
    std::function<QStringList()> m_list;
};

AIProviderConfig record(const QString& name, bool isDefault = false)
{
    return { QUuid::createUuid(), name, AIProviderType::openAICompatible, "http://localhost:1234", std::nullopt, "m", isDefault };
}

class ManagerTest : public ::testing::Test {
protected:
    std::unique_ptr<AIProviderManager> make()
    {
        AIProviderManager::Dependencies dependencies;
        dependencies.store = store;
        dependencies.preferences = &settings;
        dependencies.bootstrapProviders = AIProviderManager::defaultBootstrapProviders();
        dependencies.clock = &clock;
        dependencies.makeService = [this](const AIProviderConfig&) {
            return std::make_unique<ListingService>([this] {
                ++listings;
                if (failListing)
                    throw std::runtime_error("refused");
                return QStringList { QStringLiteral("model-%1").arg(listings) };
            });
        };
        return std::make_unique<AIProviderManager>(dependencies);
    }

    QTemporaryDir folder;
    Preferences settings { std::make_unique<QSettings>(folder.filePath("prefs.ini"), QSettings::IniFormat) };
    std::shared_ptr<FakeStore> store = std::make_shared<FakeStore>();
    ManualClock clock;
    int listings = 0;
    bool failListing = false;
};

} // namespace

TEST_F(ManagerTest, LoadAndMigrationMatrix)
{
    const QByteArray good = encodeAIProviderList({ record("stored") });
    const QByteArray legacy = encodeAIProviderList({ record("legacy") });
    struct Case {
        const char* name;
        bool failLoad;
        std::optional<QByteArray> stored;
        std::optional<QByteArray> legacy;
        QString firstName; // empty: no providers
        std::optional<QString> message;
        bool legacyRemoved;
        int saves;
    };
    const Case cases[] = {
        { "nothing stored", false, std::nullopt, std::nullopt, "Ollama (Local)", std::nullopt, false, 0 },
        { "stored list", false, good, legacy, "stored", std::nullopt, true, 0 },
        { "broken store, good legacy", false, QByteArray("{"), legacy, "legacy", std::nullopt, true, 1 },
        { "broken store, no legacy", false, QByteArray("{"), std::nullopt, "Ollama (Local)", AIProviderManager::integrityMessage, false, 0 },
        { "legacy only", false, std::nullopt, legacy, "legacy", std::nullopt, true, 1 },
        { "undecodable legacy only", false, std::nullopt, QByteArray("junk"), "", std::nullopt, true, 1 },
        { "locked keychain", true, good, legacy, "", AIProviderManager::unavailableMessage, false, 0 },
    };
    for (const Case& c : cases) {
        store = std::make_shared<FakeStore>();
        store->failLoad = c.failLoad;
        store->stored = c.stored;
        settings.remove(PreferenceKeys::legacyAIProviders);
        if (c.legacy)
            settings.setValue(PreferenceKeys::legacyAIProviders, *c.legacy);
        auto manager = make();
        const QList<AIProviderConfig> providers = manager->providers();
        EXPECT_EQ(providers.isEmpty() ? QString() : providers.first().name, c.firstName) << c.name;
        EXPECT_EQ(manager->integrityFailureMessage(), c.message) << c.name;
        EXPECT_EQ(!settings.contains(PreferenceKeys::legacyAIProviders), c.legacyRemoved || !c.legacy) << c.name;
        EXPECT_EQ(store->saves, c.saves) << c.name;
    }
}

// Making the manager reads nothing (the application makes it before its
// first window, and a read waits on the secret service); the first call that
// needs the list reads it, once, whichever thread asks.
TEST_F(ManagerTest, TheListIsReadOnFirstUseOnlyOnce)
{
    store->stored = encodeAIProviderList({ record("stored") });
    settings.setValue(PreferenceKeys::legacyAIProviders, encodeAIProviderList({ record("legacy") }));
    auto manager = make();
    EXPECT_EQ(store->loads, 0);
    EXPECT_TRUE(settings.contains(PreferenceKeys::legacyAIProviders));

    std::optional<AIProviderConfig> onWorker;
    std::thread worker([&] { onWorker = manager->defaultProvider(); });
    const QList<AIProviderConfig> onMain = manager->providers();
    worker.join();
    ASSERT_EQ(onMain.size(), 1);
    EXPECT_EQ(onMain.first().name, "stored");
    ASSERT_TRUE(onWorker.has_value());
    EXPECT_EQ(onWorker->name, "stored");
    EXPECT_EQ(manager->integrityFailureMessage(), std::nullopt);
    EXPECT_EQ(store->loads, 1);
    EXPECT_FALSE(settings.contains(PreferenceKeys::legacyAIProviders));
}

TEST_F(ManagerTest, ALockedKeychainIsNeverOverwritten)
{
    store->failLoad = true;
    store->stored = encodeAIProviderList({ record("precious") });
    auto manager = make();
    manager->addProvider(record("new"));
    manager->removeProvider(manager->providers().first().id);
    EXPECT_EQ(store->saves, 0);
    EXPECT_EQ(decodeAIProviderList(*store->stored)->first().name, "precious");
}

TEST_F(ManagerTest, DefaultsAndChanges)
{
    store->stored = QByteArray("[]");
    auto manager = make();
    AIProviderConfig first = record("first");
    manager->addProvider(first);
    EXPECT_TRUE(manager->providers().first().isDefault) << "the first record becomes default";
    AIProviderConfig second = record("second", true);
    manager->addProvider(second);
    EXPECT_EQ(manager->defaultProvider()->name, "first");
    manager->setDefaultProvider(QUuid::createUuid());
    EXPECT_EQ(manager->defaultProvider()->name, "first") << "no mark: the first record";
    EXPECT_FALSE(manager->providers().at(1).isDefault);
    manager->setDefaultProvider(second.id);
    manager->removeProvider(second.id);
    EXPECT_TRUE(manager->providers().first().isDefault);
    const int saves = store->saves;
    manager->updateProvider(record("stranger"));
    EXPECT_EQ(store->saves, saves);
    EXPECT_EQ(manager->provider(QUuid::createUuid()), std::nullopt);
    EXPECT_EQ(manager->provider(std::nullopt)->name, "first");
    manager->removeProvider(first.id);
    EXPECT_EQ(*store->stored, "[]");
}

TEST_F(ManagerTest, ModelCacheOnTheClock)
{
    store->stored = QByteArray("[]");
    auto manager = make();
    const AIProviderConfig provider = record("p");
    manager->addProvider(provider);
    EXPECT_EQ(manager->fetchModels(provider.id), QStringList { "model-1" });
    clock.advance(299);
    EXPECT_EQ(manager->fetchModels(provider.id), QStringList { "model-1" });
    EXPECT_EQ(listings, 1);
    manager->invalidateModelCache(provider.id);
    EXPECT_EQ(manager->fetchModels(provider.id), QStringList { "model-2" });
    clock.advance(301);
    failListing = true;
    EXPECT_EQ(manager->fetchModels(provider.id), QStringList { "model-2" }) << "a failed listing keeps the last list";
    EXPECT_EQ(manager->fetchModels(QUuid::createUuid()), QStringList());
    EXPECT_EQ(listings, 3);
}

TEST(KeychainProviderConfigStore, RoundTripThroughTheSecretStore)
{
    if (const auto reason = noUnlockedSecretCollection())
        GTEST_SKIP() << reason->toStdString();
    KeychainProviderConfigStore store(QStringLiteral("com.ferrowisps.ai_providers.test-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    const auto empty = store.load();
    ASSERT_TRUE(empty.has_value());
    EXPECT_FALSE(empty->has_value());
    const QByteArray document = encodeAIProviderList({ record("kept") });
    ASSERT_TRUE(store.save(document).has_value());
    const auto loaded = store.load();
    ASSERT_TRUE(loaded.has_value() && loaded->has_value());
    EXPECT_EQ(**loaded, document);
}
