#include "ai/aiprovidermanager.h"

#include "platform/preferences.h"
#include "support/manualclock.h"
#include "store/keychainstrings.h"
#include "support/secretcollection.h"
#include "support/fakeportal.h"
#include "platform/backgroundqueue.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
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
        AIProviderManager::Dependencies dependencies{
            .store = store,
            .preferences = &settings,
            .bootstrapProviders = AIProviderManager::defaultBootstrapProviders(),
            .clock = clock,
            .makeService = [this](const AIProviderConfig&) {
                return std::make_unique<ListingService>([this] {
                    ++listings;
                    if (failListing)
                        throw std::runtime_error("refused");
                    return QStringList { QStringLiteral("model-%1").arg(listings) };
                });
            },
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

// A store whose reads wait until the test lets them through, and that says
// when a read has begun, so a test orders threads by what they have done,
// never by how fast they run.
class GatedStore final : public ProviderConfigStore {
public:
    explicit GatedStore(FakeStore& inner) : m_inner(inner) { }
    std::expected<std::optional<QByteArray>, Error> load() const override
    {
        std::unique_lock lock(m_mutex);
        ++m_begun;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
        return m_inner.load();
    }
    std::expected<void, Error> save(const QByteArray& document) override { return m_inner.save(document); }

    void waitUntilReadBegun() const
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_begun > 0; });
    }
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    bool isOpen() const
    {
        std::lock_guard lock(m_mutex);
        return m_open;
    }

private:
    FakeStore& m_inner;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    mutable int m_begun = 0;
    bool m_open = false;
};

// Making the manager reads nothing (the application makes it before its
// first window, and a read waits on the secret service); the first call that
// needs the list reads it, once, whichever thread asks. A worker's read under
// way never holds the main thread: it sees no list (and why) until the read
// has ended, and the list after. The threads are ordered by the store's gate,
// so the case holds however the threads are scheduled.
TEST_F(ManagerTest, TheListIsReadOnFirstUseOnlyOnce)
{
    store->stored = encodeAIProviderList({ record("stored") });
    settings.setValue(PreferenceKeys::legacyAIProviders, encodeAIProviderList({ record("legacy") }));
    auto gated = std::make_shared<GatedStore>(*store);
    AIProviderManager manager(AIProviderManager::Dependencies{
        .store = gated,
        .preferences = &settings,
        .bootstrapProviders = AIProviderManager::defaultBootstrapProviders(),
        .clock = clock,
    });
    EXPECT_EQ(store->loads, 0);
    EXPECT_TRUE(settings.contains(PreferenceKeys::legacyAIProviders));

    std::optional<AIProviderConfig> onWorker;
    std::thread worker([&] { onWorker = manager.defaultProvider(); });
    gated->waitUntilReadBegun();
    // Were the main thread to wait for the worker's read, these calls would
    // not return before the gate opens.
    EXPECT_TRUE(manager.providers().isEmpty());
    EXPECT_EQ(manager.unreadMessage(), AIProviderManager::readingMessage);
    EXPECT_FALSE(gated->isOpen());
    gated->open();
    worker.join();

    ASSERT_TRUE(onWorker.has_value());
    EXPECT_EQ(onWorker->name, "stored");
    const QList<AIProviderConfig> onMain = manager.providers();
    ASSERT_EQ(onMain.size(), 1);
    EXPECT_EQ(onMain.first().name, "stored");
    EXPECT_EQ(manager.integrityFailureMessage(), std::nullopt);
    EXPECT_EQ(store->loads, 1);
    EXPECT_FALSE(settings.contains(PreferenceKeys::legacyAIProviders));
}

TEST_F(ManagerTest, ALockedKeychainIsNeverOverwritten)
{
    store->failLoad = true;
    store->stored = encodeAIProviderList({ record("precious") });
    auto manager = make();
    EXPECT_FALSE(manager->addProvider(record("new"))) << "no change before the list is read";
    EXPECT_TRUE(manager->providers().isEmpty());
    EXPECT_FALSE(manager->setDefaultProvider(QUuid::createUuid()));
    EXPECT_EQ(store->saves, 0);
    EXPECT_EQ(decodeAIProviderList(*store->stored)->first().name, "precious");

    // Asked again a while later, once the keychain answers, the list is
    // read without a new manager, and changes are stored again.
    store->failLoad = false;
    EXPECT_TRUE(manager->providers().isEmpty()) << "not asked again at once";
    clock.advance(AIProviderManager::rereadAfterMs / 1000.0);
    ASSERT_EQ(manager->providers().size(), 1);
    EXPECT_EQ(manager->integrityFailureMessage(), std::nullopt);
    EXPECT_TRUE(manager->addProvider(record("new")));
    EXPECT_EQ(decodeAIProviderList(*store->stored)->size(), 2);
}

// A store that does not answer (a keyring stopped, or behind its unlock
// prompt) is read on the store thread: the main thread never waits for it
// nor for the manager's lock, and sees that the list is being read; a worker
// waits for the read (no longer than the limit); the list and `changed` come
// when it answers.
TEST_F(ManagerTest, AStoreThatDoesNotAnswerHoldsNeitherTheMainThreadNorTheLock)
{
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    class HeldStore final : public ProviderConfigStore {
    public:
        HeldStore(FakeStore& inner, std::mutex& mutex, std::condition_variable& changed, bool& open)
            : m_inner(inner), m_mutex(mutex), m_changed(changed), m_open(open) { }
        std::expected<std::optional<QByteArray>, Error> load() const override
        {
            std::unique_lock lock(m_mutex);
            m_changed.wait(lock, [this] { return m_open; });
            return m_inner.load();
        }
        std::expected<void, Error> save(const QByteArray& document) override { return m_inner.save(document); }

    private:
        FakeStore& m_inner;
        std::mutex& m_mutex;
        std::condition_variable& m_changed;
        bool& m_open;
    };
    store->stored = encodeAIProviderList({ record("stored") });
    BackgroundQueue storeThread(QStringLiteral("store"), 1);
    AIProviderManager manager(AIProviderManager::Dependencies{
        .store = std::make_shared<HeldStore>(*store, mutex, changed, open),
        .clock = clock,
        .storeElsewhere = [&storeThread](std::function<void()> job) { storeThread.start(std::move(job)); },
    });
    int announced = 0;
    QObject::connect(&manager, &AIProviderManager::changed, [&] { ++announced; });

    EXPECT_TRUE(manager.providers().isEmpty());
    EXPECT_EQ(manager.integrityFailureMessage(), AIProviderManager::readingMessage);
    EXPECT_EQ(manager.unreadMessage(), AIProviderManager::readingMessage);
    EXPECT_FALSE(manager.addProvider(record("early"))) << "a change would be lost or overwrite the stored list";

    std::optional<AIProviderConfig> onWorker;
    std::thread worker([&] { onWorker = manager.defaultProvider(); });
    {
        std::lock_guard lock(mutex);
        open = true;
    }
    changed.notify_all();
    worker.join();
    ASSERT_TRUE(onWorker.has_value()) << "a worker waits for the read under way";
    EXPECT_EQ(onWorker->name, "stored");
    ASSERT_TRUE(waitUntil([&] { return announced > 0; }));
    EXPECT_EQ(manager.providers().size(), 1);
    EXPECT_EQ(manager.unreadMessage(), std::nullopt);
    EXPECT_TRUE(manager.addProvider(record("later")));
    storeThread.waitForIdle();
    EXPECT_EQ(decodeAIProviderList(*store->stored)->size(), 2) << "written on the store thread";
    storeThread.close();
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

namespace {

// What the desktop's keyring manager shows of the items stored under a
// service name, read over D-Bus as it reads them.
struct ShownItem {
    QString label;
    QString description;
    bool operator==(const ShownItem&) const = default;
    friend void PrintTo(const ShownItem& item, std::ostream* out)
    {
        *out << '"' << item.label.toStdString() << "\" / \"" << item.description.toStdString() << '"';
    }
};

QList<ShownItem> shownItems(const QString& service)
{
    using Attributes = QMap<QString, QString>;
    qDBusRegisterMetaType<Attributes>();
    const QString name = QStringLiteral("org.freedesktop.secrets");
    QDBusMessage search = QDBusMessage::createMethodCall(name, QStringLiteral("/org/freedesktop/secrets"),
                                                         QStringLiteral("org.freedesktop.Secret.Service"),
                                                         QStringLiteral("SearchItems"));
    search << QVariant::fromValue(Attributes{{QStringLiteral("server"), service}});
    const QDBusMessage found = QDBusConnection::sessionBus().call(search);
    EXPECT_EQ(found.type(), QDBusMessage::ReplyMessage) << found.errorMessage().toStdString();
    QList<ShownItem> items;
    if (found.arguments().isEmpty())
        return items;
    const auto property = [&](const QDBusObjectPath& item, const char* property) {
        QDBusMessage get = QDBusMessage::createMethodCall(name, item.path(), QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << QStringLiteral("org.freedesktop.Secret.Item") << QString::fromLatin1(property);
        const QDBusReply<QDBusVariant> reply = QDBusConnection::sessionBus().call(get);
        return reply.isValid() ? reply.value().variant() : QVariant();
    };
    for (const QDBusObjectPath& item : qdbus_cast<QList<QDBusObjectPath>>(found.arguments().constFirst())) {
        const Attributes attributes = qdbus_cast<Attributes>(property(item, "Attributes"));
        items.append({property(item, "Label").toString(), attributes.value(QStringLiteral("description"))});
    }
    return items;
}

} // namespace

TEST(KeychainProviderConfigStore, TheKeyringManagerShowsWhatTheItemIsAndAnOldItemKeepsItsData)
{
    if (const auto reason = noUnlockedSecretCollection())
        GTEST_SKIP() << reason->toStdString();
    if (keychainUsesFallbackFile())
        GTEST_SKIP() << "no secret service on this session bus";
    const QString service =
        QStringLiteral("com.ferrowisps.ai_providers.test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QList<ShownItem> described{
        {QStringLiteral("Ferrowisps AI provider configuration"),
         QStringLiteral("Stores base URLs and identifiers for configured AI providers. Reset clears your AI provider "
                        "list.")}};

    // An item as it was stored before it was described.
    ASSERT_TRUE(writeKeychainItem(service, QString(), QStringLiteral("[\"old\"]")).has_value());
    ASSERT_EQ(shownItems(service).size(), 1);
    EXPECT_NE(shownItems(service), described);

    KeychainProviderConfigStore store(service);
    const auto loaded = store.load();
    ASSERT_TRUE(loaded.has_value() && loaded->has_value());
    EXPECT_EQ(**loaded, QByteArray("[\"old\"]"));
    EXPECT_EQ(shownItems(service), described) << "described when read, its data untouched";
    EXPECT_EQ(readKeychainItem(service, QString()), QStringLiteral("[\"old\"]"));

    // A save replaces the item; the new one is described too, and stays one.
    ASSERT_TRUE(store.save(QByteArray("[\"new\"]")).has_value());
    EXPECT_EQ(shownItems(service), described);
    const auto reloaded = store.load();
    ASSERT_TRUE(reloaded.has_value() && reloaded->has_value());
    EXPECT_EQ(**reloaded, QByteArray("[\"new\"]"));

    EXPECT_TRUE(deleteKeychainItem(service, QString()).has_value());
    EXPECT_TRUE(shownItems(service).isEmpty());
}
