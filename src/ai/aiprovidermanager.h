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

// The user's AI providers: loaded once (on first use), kept in memory, written back after
// every change; the default provider; a five-minute model-list cache. Every
// operation holds one mutex, so the inspector on the main thread and the AI
// nodes on workers see whole changes. `changed` is emitted after each change.
class AIProviderManager : public QObject {
    Q_OBJECT
public:
    static constexpr double cacheDurationSeconds = 300;
    static inline const QString unavailableMessage
        = QStringLiteral("AI providers temporarily unavailable. Unlock your device and relaunch Ferrowisps.");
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
    };

    explicit AIProviderManager(Dependencies dependencies, QObject* parent = nullptr);

    // The application's manager, made on the first call and kept for the
    // process: over the secret-service item "com.ferrowisps.ai_providers",
    // the preferences, the system clock and the keys in the secret service.
    // Start-up makes it and hands it to the AI nodes' executors.
    static AIProviderManager* application();

    QList<AIProviderConfig> providers() const;
    std::optional<QString> integrityFailureMessage() const;
    // The user has read the message (the settings' banner was closed).
    void clearIntegrityFailureMessage();
    // Why the provider list could not be stored the last time it was
    // written; none after a write that worked. The settings show it.
    std::optional<QString> saveFailureMessage() const;
    std::optional<AIProviderConfig> defaultProvider() const;
    // With an id: that record or none; without: the default provider.
    std::optional<AIProviderConfig> provider(const std::optional<QUuid>& id) const;

    void addProvider(AIProviderConfig provider);
    void updateProvider(const AIProviderConfig& provider);
    // Also removes the provider's stored key unless another provider uses it.
    void removeProvider(const QUuid& id);
    void setDefaultProvider(const QUuid& id);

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
    // The list is read from its store on the first call that needs it, not
    // when the manager is made: the read waits on the secret service, and
    // the application makes its manager before its first window.
    void ensureLoadedLocked() const;
    void loadLocked();
    void saveLocked();
    // Writes `document`; a failure is logged, kept for the settings and
    // announced. True when it was stored.
    bool storeLocked(const QByteArray& document, const QString& what);
    std::optional<AIProviderConfig> defaultProviderLocked() const;

    Dependencies m_dependencies;
    mutable std::mutex m_mutex;
    QList<AIProviderConfig> m_providers;
    std::optional<QString> m_integrityFailureMessage;
    std::optional<QString> m_saveFailureMessage;
    // After a failed keychain read nothing is written until a load succeeds,
    // so a locked keychain never wipes the stored list.
    bool m_writesAllowed = true;
    bool m_loaded = false;
    QHash<QUuid, QStringList> m_modelCache;
    QHash<QUuid, QDateTime> m_modelCacheTimestamps;
};
