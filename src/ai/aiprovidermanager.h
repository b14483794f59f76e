#pragma once

#include "ai/aiproviderconfig.h"
#include "ai/aiservicefactory.h"
#include "platform/optionalservice.h"
#include "platform/required.h"
#include "platform/requiredshared.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>

class CredentialStore;
class WallClock;
class Preferences;

// Where the encoded provider list lives. A failed read says so, apart from
// "nothing stored", so a locked keychain is never mistaken for an empty one.
class ProviderConfigStore {
public:
    struct Error {
        enum class Kind { loadFailed, saveFailed };
        Kind kind;
        QString message;
    };
    virtual ~ProviderConfigStore() = default;
    virtual std::expected<std::optional<QByteArray>, Error> load() const = 0;
    virtual std::expected<void, Error> save(const QByteArray& document) = 0;
};

// The list in one secret-service item of its own service name, labelled
// "Ferrowisps AI provider configuration" with a description of what it holds,
// so the desktop's keyring manager says what it is.
class KeychainProviderConfigStore final : public ProviderConfigStore {
public:
    explicit KeychainProviderConfigStore(QString serviceName) : m_serviceName(std::move(serviceName)) { }
    std::expected<std::optional<QByteArray>, Error> load() const override;
    std::expected<void, Error> save(const QByteArray& document) override;

private:
    QString m_serviceName;
};

// The user's AI providers: read on first use, kept in memory, written back after
// every change; the default provider; a five-minute model-list cache. Every
// operation holds one mutex, so the inspector on the main thread and the AI
// nodes on workers see whole changes. The mutex is never held while the store
// is read or written (the secret service may take its time, or not answer at
// all), and the main thread never waits for a read: until the list is read it
// sees none, with a message that says why. `changed` is emitted after each
// change, and when a read or a write ends.
class AIProviderManager : public QObject {
    Q_OBJECT
public:
    static constexpr double cacheDurationSeconds = 300;
    static inline const QString unavailableMessage
        = QStringLiteral("Your AI providers could not be read: the keyring is locked or not answering. Unlock it "
                         "(or restart your desktop's keyring); Ferrowisps reads them again as soon as it answers.");
    static inline const QString readingMessage = QStringLiteral("Reading your AI providers from the keyring…");
    // How long a failed read stands before a call that needs the list asks
    // the store again, and how long a worker waits for a read under way.
    static constexpr qint64 rereadAfterMs = 3000;
    static constexpr std::chrono::milliseconds readWaitLimit{8000};
    static inline const QString integrityMessage
        = QStringLiteral("AI provider configuration was reset due to integrity failure. Please reconfigure your providers.");

    struct Dependencies {
        // Where the encoded list lives.
        RequiredShared<ProviderConfigStore> store;
        // The preferences that may hold the legacy list. Optional by design:
        // without them no legacy list is looked for.
        OptionalService<Preferences> preferences;
        QList<AIProviderConfig> bootstrapProviders;
        // The times of the model-list cache.
        Required<const WallClock> clock;
        // Where the providers' API keys live; a key no provider references
        // any more is removed from it. Optional by design: without it, keys
        // are left alone.
        OptionalService<CredentialStore> credentials;
        // Makes the client that lists a provider's models. Optional by
        // design: without it, no models are listed (fetchModels gives none).
        OptionalCall<std::unique_ptr<AIService>(const AIProviderConfig&)> makeService;
        // Runs the store's reads and writes (and the removal of orphaned
        // keys) on a thread of its own, one after another in the order
        // given; its jobs end before the manager goes. Optional by design:
        // without it the caller uses the store itself, which suits stores
        // that answer at once (memory).
        OptionalCall<void(std::function<void()>)> storeElsewhere;
    };

    explicit AIProviderManager(Dependencies dependencies, QObject* parent = nullptr);

    // The application's manager, made on the first call and kept for the
    // process: over the secret-service item "com.ferrowisps.ai_providers",
    // the preferences, the system clock and the keys in the secret service.
    // Start-up makes it and hands it to the AI nodes' executors.
    static AIProviderManager* application();

    QList<AIProviderConfig> providers() const;
    // Why the list shown is not the stored one: being read, unreadable
    // (keyring locked or not answering), or reset for want of integrity.
    std::optional<QString> integrityFailureMessage() const;
    // Why the list is not read (yet): being read, or the keyring locked or not
    // answering, with what to do. None once it is read. Waits like
    // providers().
    std::optional<QString> unreadMessage() const;
    // Starts reading the list, unless it is read or being read; never waits.
    void startReading() const;
    // The user has read the message (the settings' banner was closed).
    void clearIntegrityFailureMessage();
    // Why the provider list could not be stored the last time it was
    // written; none after a write that worked. The settings show it.
    std::optional<QString> saveFailureMessage() const;
    std::optional<AIProviderConfig> defaultProvider() const;
    // With an id: that record or none; without: the default provider.
    std::optional<AIProviderConfig> provider(const std::optional<QUuid>& id) const;

    // A change is refused (false, nothing changes) while the list has not
    // been read: it would be lost, or overwrite the stored list.
    bool addProvider(AIProviderConfig provider);
    bool updateProvider(const AIProviderConfig& provider);
    // Also removes the provider's stored key unless another provider uses it.
    bool removeProvider(const QUuid& id);
    bool setDefaultProvider(const QUuid& id);

    // The provider's models, from the cache when fetched less than five
    // minutes ago; a failed listing gives the last list (or none). Blocks
    // while it asks the provider: call it from a worker.
    QStringList fetchModels(const QUuid& id);
    void invalidateModelCache(const QUuid& id);

    // One "Ollama (Local)" provider on this machine's port 11434.
    static QList<AIProviderConfig> defaultBootstrapProviders();

signals:
    void changed();

private:
    enum class ReadState { notRead, reading, read, failed };

    // The list is read from its store on the first call that needs it, not
    // when the manager is made, and again by a call after a failed read.
    // With a store thread the read runs there and only a worker waits for
    // it (for a limited time); the main thread goes on with what is there.
    void ensureReadLocked(std::unique_lock<std::mutex>& lock) const;
    // Reads the store (without the lock), then takes in what it gave.
    void readStore();
    void takeInLocked(const std::expected<std::optional<QByteArray>, ProviderConfigStore::Error>& stored);
    void saveLocked();
    // Writes `document` (on the store thread when there is one); a failure
    // is logged, kept for the settings and announced. `afterStored` runs
    // once it is stored.
    void writeLocked(const QByteArray& document, const QString& what, std::function<void()> afterStored = {});
    bool recordWrite(const std::expected<void, ProviderConfigStore::Error>& stored, const QString& what);
    bool changeAllowedLocked() const { return m_readState == ReadState::read && m_writesAllowed; }
    // `changed`, emitted on the main thread.
    void announce();
    std::optional<AIProviderConfig> defaultProviderLocked() const;

    Dependencies m_dependencies;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_readEnded;
    ReadState m_readState = ReadState::notRead;
    // On the clock's monotonic reading, as the cache's stamps.
    std::chrono::steady_clock::time_point m_failedAt;
    quint64 m_writeGeneration = 0;
    QList<AIProviderConfig> m_providers;
    std::optional<QString> m_integrityFailureMessage;
    std::optional<QString> m_saveFailureMessage;
    // After a failed keychain read nothing is written until a load succeeds,
    // so a locked keychain never wipes the stored list.
    bool m_writesAllowed = true;
    QHash<QUuid, QStringList> m_modelCache;
    QHash<QUuid, std::chrono::steady_clock::time_point> m_modelCacheTimestamps;
};
