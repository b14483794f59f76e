#include "ai/aiprovidermanager.h"

#include "platform/backgroundqueue.h"
#include "platform/mainthreadcall.h"
#include "platform/wallclock.h"
#include "platform/preferences.h"
#include "store/credentialstore.h"
#include "store/keychainstrings.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

namespace {

// What the desktop's keyring manager shows for the item. Describing it is
// best effort: the list is stored either way.
void describeProviderItem(const QString& serviceName)
{
    (void)describeKeychainItem(
        serviceName, QString(), QStringLiteral("Ferrowisps AI provider configuration"),
        QStringLiteral("Stores base URLs and identifiers for configured AI providers. Reset clears your AI provider "
                       "list."));
}

} // namespace

std::expected<std::optional<QByteArray>, ProviderConfigStore::Error> KeychainProviderConfigStore::load() const
{
    const auto read = readKeychainItem(m_serviceName, QString());
    if (!read) {
        if (read.error().kind == SecretError::Kind::NotFound)
            return std::optional<QByteArray>();
        return std::unexpected(Error { Error::Kind::loadFailed, read.error().description });
    }
    // An item stored before items were described gets its label here,
    // without its data being written again.
    describeProviderItem(m_serviceName);
    return std::optional<QByteArray>(read->toUtf8());
}

std::expected<void, ProviderConfigStore::Error> KeychainProviderConfigStore::save(const QByteArray& document)
{
    if (const auto written = writeKeychainItem(m_serviceName, QString(), QString::fromUtf8(document)); !written)
        return std::unexpected(Error { Error::Kind::saveFailed, written.error().description });
    describeProviderItem(m_serviceName);
    return {};
}

AIProviderManager::AIProviderManager(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_dependencies(std::move(dependencies))
{
}

AIProviderManager* AIProviderManager::application()
{
    static const SystemClock& clock = SystemClock::shared();
    static KeychainCredentialStore credentials;
    static AIProviderManager* manager = [] {
        Dependencies dependencies{
            .store = std::make_shared<KeychainProviderConfigStore>(QStringLiteral("com.ferrowisps.ai_providers")),
            .preferences = Preferences::shared(),
            .bootstrapProviders = defaultBootstrapProviders(),
            .clock = clock,
            .credentials = credentials,
            .makeService = [](const AIProviderConfig& provider) {
                AIServiceEnvironment environment;
                environment.credentials = &credentials;
                return makeAIService(provider, environment);
            },
            // Kept for the process, like the manager: a job stuck on a
            // secret service that never answers holds only this thread,
            // which nothing waits for at quit.
            .storeElsewhere = [queue = new BackgroundQueue(QStringLiteral("ai-providers"), 1)](
                                  std::function<void()> job) { queue->start(std::move(job)); },
        };
        return new AIProviderManager(dependencies);
    }();
    return manager;
}

QList<AIProviderConfig> AIProviderManager::defaultBootstrapProviders()
{
    AIProviderConfig ollama;
    ollama.id = QUuid::createUuid();
    ollama.name = QStringLiteral("Ollama (Local)");
    ollama.type = AIProviderType::ollama;
    ollama.baseURL = QStringLiteral("http://localhost:11434");
    ollama.defaultModel = QStringLiteral("llama3");
    ollama.isDefault = true;
    return { ollama };
}

namespace {

bool onMainThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

} // namespace

void AIProviderManager::ensureReadLocked(std::unique_lock<std::mutex>& lock) const
{
    // Reading changes what the manager holds, whichever call asks first.
    auto* self = const_cast<AIProviderManager*>(this);
    const bool reread = m_readState == ReadState::failed
                        && m_dependencies.clock->monotonicNow() - m_failedAt >= std::chrono::milliseconds(rereadAfterMs);
    if (m_readState == ReadState::notRead || reread) {
        self->m_readState = ReadState::reading;
        if (m_dependencies.storeElsewhere) {
            m_dependencies.storeElsewhere([self] { self->readStore(); });
        } else {
            lock.unlock();
            self->readStore();
            lock.lock();
        }
    }
    if (m_readState == ReadState::reading && !onMainThread())
        m_readEnded.wait_for(lock, readWaitLimit, [this] { return m_readState != ReadState::reading; });
}

void AIProviderManager::startReading() const
{
    std::unique_lock lock(m_mutex);
    if (m_readState == ReadState::notRead || m_readState == ReadState::failed) {
        // Never waits: the read runs on the store thread (or at once, for a
        // store that answers at once).
        auto* self = const_cast<AIProviderManager*>(this);
        if (m_dependencies.storeElsewhere) {
            self->m_readState = ReadState::reading;
            m_dependencies.storeElsewhere([self] { self->readStore(); });
        }
    }
}

void AIProviderManager::readStore()
{
    // Not under the lock: the secret service may take its time.
    const auto stored = m_dependencies.store->load();
    {
        std::lock_guard lock(m_mutex);
        takeInLocked(stored);
        if (m_integrityFailureMessage == integrityMessage)
            qWarning().noquote() << integrityMessage;
    }
    m_readEnded.notify_all();
    if (m_dependencies.storeElsewhere)
        announce();
}

void AIProviderManager::takeInLocked(const std::expected<std::optional<QByteArray>, ProviderConfigStore::Error>& stored)
{
    Preferences* preferences = m_dependencies.preferences;
    const QString& legacyKey = PreferenceKeys::legacyAIProviders;
    std::optional<QByteArray> legacy;
    if (preferences && preferences->contains(legacyKey))
        legacy = preferences->value(legacyKey).toByteArray();
    const auto removeLegacy = [preferences, legacyKey] {
        if (preferences) {
            preferences->remove(legacyKey);
            preferences->sync();
        }
    };

    if (!stored) {
        m_readState = ReadState::failed;
        m_failedAt = m_dependencies.clock->monotonicNow();
        m_integrityFailureMessage = unavailableMessage;
        m_providers.clear();
        m_writesAllowed = false;
        return;
    }
    m_readState = ReadState::read;
    m_writesAllowed = true;
    if (m_integrityFailureMessage == unavailableMessage)
        m_integrityFailureMessage.reset();
    if (*stored) {
        if (auto decoded = decodeAIProviderList(**stored)) {
            m_providers = *decoded;
            if (legacy)
                removeLegacy();
            return;
        }
        if (legacy) {
            if (auto decodedLegacy = decodeAIProviderList(*legacy)) {
                m_providers = *decodedLegacy;
                // The old copy goes only once the new one is stored.
                writeLocked(*legacy, QStringLiteral("the migrated provider list"), removeLegacy);
                return;
            }
        }
        m_integrityFailureMessage = integrityMessage;
        m_providers = m_dependencies.bootstrapProviders;
        return;
    }
    if (!legacy) {
        m_providers = m_dependencies.bootstrapProviders;
        return;
    }
    writeLocked(*legacy, QStringLiteral("the migrated provider list"), removeLegacy);
    m_providers = decodeAIProviderList(*legacy).value_or(QList<AIProviderConfig>());
}

void AIProviderManager::saveLocked()
{
    if (!m_writesAllowed)
        return;
    writeLocked(encodeAIProviderList(m_providers), QStringLiteral("the provider list"));
}

void AIProviderManager::writeLocked(const QByteArray& document, const QString& what, std::function<void()> afterStored)
{
    if (!m_dependencies.storeElsewhere) {
        if (recordWrite(m_dependencies.store->save(document), what) && afterStored)
            afterStored();
        return;
    }
    // Only the newest list is worth writing: a write that a newer one
    // follows is skipped. The store thread keeps them in order.
    const quint64 generation = ++m_writeGeneration;
    m_dependencies.storeElsewhere([this, document, what, generation, afterStored = std::move(afterStored)] {
        {
            std::lock_guard lock(m_mutex);
            if (generation != m_writeGeneration)
                return;
        }
        const auto stored = m_dependencies.store->save(document);
        bool written = false;
        {
            std::lock_guard lock(m_mutex);
            written = recordWrite(stored, what);
        }
        if (written && afterStored)
            afterStored();
        announce();
    });
}

bool AIProviderManager::recordWrite(const std::expected<void, ProviderConfigStore::Error>& stored, const QString& what)
{
    if (stored) {
        m_saveFailureMessage.reset();
        return true;
    }
    qWarning().noquote() << QStringLiteral("[Ferrowisps] Failed to store ") + what + QStringLiteral(": ")
                                + stored.error().message;
    m_saveFailureMessage = QStringLiteral("Your AI providers could not be saved: ") + stored.error().message;
    return false;
}

void AIProviderManager::announce()
{
    // The guard crosses to the main thread by moves only.
    postToMainThread([self = QPointer<AIProviderManager>(this)] {
        if (self)
            emit self->changed();
    });
}

std::optional<QString> AIProviderManager::saveFailureMessage() const
{
    std::unique_lock lock(m_mutex);
    ensureReadLocked(lock);
    return m_saveFailureMessage;
}

QList<AIProviderConfig> AIProviderManager::providers() const
{
    std::unique_lock lock(m_mutex);
    ensureReadLocked(lock);
    return m_providers;
}

std::optional<QString> AIProviderManager::integrityFailureMessage() const
{
    std::unique_lock lock(m_mutex);
    ensureReadLocked(lock);
    if (m_readState == ReadState::reading)
        return readingMessage;
    return m_integrityFailureMessage;
}

std::optional<QString> AIProviderManager::unreadMessage() const
{
    std::unique_lock lock(m_mutex);
    ensureReadLocked(lock);
    switch (m_readState) {
    case ReadState::read:
        return std::nullopt;
    case ReadState::failed:
        return unavailableMessage;
    case ReadState::notRead:
    case ReadState::reading:
        break;
    }
    return readingMessage;
}

void AIProviderManager::clearIntegrityFailureMessage()
{
    {
        std::unique_lock lock(m_mutex);
        ensureReadLocked(lock);
        if (!m_integrityFailureMessage)
            return;
        m_integrityFailureMessage.reset();
    }
    emit changed();
}

std::optional<AIProviderConfig> AIProviderManager::defaultProviderLocked() const
{
    for (const AIProviderConfig& provider : m_providers)
        if (provider.isDefault)
            return provider;
    if (!m_providers.isEmpty())
        return m_providers.first();
    return std::nullopt;
}

std::optional<AIProviderConfig> AIProviderManager::defaultProvider() const
{
    std::unique_lock lock(m_mutex);
    ensureReadLocked(lock);
    return defaultProviderLocked();
}

std::optional<AIProviderConfig> AIProviderManager::provider(const std::optional<QUuid>& id) const
{
    std::unique_lock lock(m_mutex);
    ensureReadLocked(lock);
    if (!id)
        return defaultProviderLocked();
    for (const AIProviderConfig& provider : m_providers)
        if (provider.id == *id)
            return provider;
    return std::nullopt;
}

bool AIProviderManager::addProvider(AIProviderConfig provider)
{
    {
        std::unique_lock lock(m_mutex);
        ensureReadLocked(lock);
        if (!changeAllowedLocked())
            return false;
        if (m_providers.isEmpty())
            provider.isDefault = true;
        m_providers.append(provider);
        saveLocked();
    }
    emit changed();
    return true;
}

bool AIProviderManager::updateProvider(const AIProviderConfig& provider)
{
    {
        std::unique_lock lock(m_mutex);
        ensureReadLocked(lock);
        if (!changeAllowedLocked())
            return false;
        const auto it = std::find_if(m_providers.begin(), m_providers.end(), [&](const AIProviderConfig& p) { return p.id == provider.id; });
        if (it == m_providers.end())
            return true;
        *it = provider;
        m_modelCache.remove(provider.id);
        m_modelCacheTimestamps.remove(provider.id);
        saveLocked();
    }
    emit changed();
    return true;
}

bool AIProviderManager::removeProvider(const QUuid& id)
{
    QStringList orphanedKeys;
    {
        std::unique_lock lock(m_mutex);
        ensureReadLocked(lock);
        if (!changeAllowedLocked())
            return false;
        for (const AIProviderConfig& provider : m_providers)
            if (provider.id == id && provider.apiKeyRef && !orphanedKeys.contains(*provider.apiKeyRef))
                orphanedKeys.append(*provider.apiKeyRef);
        m_providers.removeIf([&id](const AIProviderConfig& p) { return p.id == id; });
        const bool anyDefault = std::any_of(m_providers.cbegin(), m_providers.cend(), [](const AIProviderConfig& p) { return p.isDefault; });
        if (!anyDefault && !m_providers.isEmpty())
            m_providers.first().isDefault = true;
        m_modelCache.remove(id);
        m_modelCacheTimestamps.remove(id);
        saveLocked();
        for (const AIProviderConfig& provider : m_providers)
            if (provider.apiKeyRef)
                orphanedKeys.removeAll(*provider.apiKeyRef);
    }
    // Outside the lock, and on the store thread when there is one: the
    // secret service may take its time.
    if (m_dependencies.credentials && !orphanedKeys.isEmpty()) {
        const auto removeKeys = [credentials = m_dependencies.credentials.get(), orphanedKeys] {
            for (const QString& key : orphanedKeys)
                if (auto removed = credentials->removeSecret(key); !removed)
                    qWarning().noquote()
                        << QStringLiteral("[Ferrowisps] Could not remove a removed provider's API key: ")
                               + removed.error().description;
        };
        if (m_dependencies.storeElsewhere)
            m_dependencies.storeElsewhere(removeKeys);
        else
            removeKeys();
    }
    emit changed();
    return true;
}

bool AIProviderManager::setDefaultProvider(const QUuid& id)
{
    {
        std::unique_lock lock(m_mutex);
        ensureReadLocked(lock);
        if (!changeAllowedLocked())
            return false;
        for (AIProviderConfig& provider : m_providers)
            provider.isDefault = provider.id == id;
        saveLocked();
    }
    emit changed();
    return true;
}

QStringList AIProviderManager::fetchModels(const QUuid& id)
{
    std::optional<AIProviderConfig> record;
    {
        std::unique_lock lock(m_mutex);
        ensureReadLocked(lock);
        const auto cached = m_modelCache.constFind(id);
        const auto stamp = m_modelCacheTimestamps.constFind(id);
        if (cached != m_modelCache.cend() && stamp != m_modelCacheTimestamps.cend()
            && m_dependencies.clock->monotonicNow() - *stamp < std::chrono::milliseconds(qint64(cacheDurationSeconds * 1000)))
            return *cached;
        for (const AIProviderConfig& provider : m_providers)
            if (provider.id == id) {
                record = provider;
                break;
            }
    }
    if (!record || !m_dependencies.makeService)
        return {};
    try {
        const QStringList models = m_dependencies.makeService(*record)->listModels();
        {
            std::lock_guard lock(m_mutex);
            m_modelCache.insert(id, models);
            m_modelCacheTimestamps.insert(id, m_dependencies.clock->monotonicNow());
        }
        emit changed();
        return models;
    } catch (const std::exception&) {
        std::lock_guard lock(m_mutex);
        return m_modelCache.value(id);
    }
}

void AIProviderManager::invalidateModelCache(const QUuid& id)
{
    std::lock_guard lock(m_mutex);
    m_modelCache.remove(id);
    m_modelCacheTimestamps.remove(id);
}
