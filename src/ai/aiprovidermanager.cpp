#include "ai/aiprovidermanager.h"

#include "platform/wallclock.h"
#include "platform/preferences.h"
#include "store/credentialstore.h"
#include "store/keychainstrings.h"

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

void AIProviderManager::ensureLoadedLocked() const
{
    if (m_loaded)
        return;
    // Loading changes what the manager holds, whichever call asks first.
    auto* self = const_cast<AIProviderManager*>(this);
    self->m_loaded = true;
    self->loadLocked();
}

void AIProviderManager::loadLocked()
{
    Preferences* preferences = m_dependencies.preferences;
    const QString& legacyKey = PreferenceKeys::legacyAIProviders;
    std::optional<QByteArray> legacy;
    if (preferences && preferences->contains(legacyKey))
        legacy = preferences->value(legacyKey).toByteArray();
    const auto removeLegacy = [&] {
        if (preferences) {
            preferences->remove(legacyKey);
            preferences->sync();
        }
    };

    const auto stored = m_dependencies.store->load();
    if (!stored) {
        m_integrityFailureMessage = unavailableMessage;
        m_providers.clear();
        m_writesAllowed = false;
        return;
    }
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
                if (storeLocked(*legacy, QStringLiteral("the migrated provider list")))
                    removeLegacy();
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
    if (storeLocked(*legacy, QStringLiteral("the migrated provider list")))
        removeLegacy();
    m_providers = decodeAIProviderList(*legacy).value_or(QList<AIProviderConfig>());
}

void AIProviderManager::saveLocked()
{
    if (!m_writesAllowed)
        return;
    storeLocked(encodeAIProviderList(m_providers), QStringLiteral("the provider list"));
}

bool AIProviderManager::storeLocked(const QByteArray& document, const QString& what)
{
    auto stored = m_dependencies.store->save(document);
    if (stored) {
        m_saveFailureMessage.reset();
        return true;
    }
    qWarning().noquote() << QStringLiteral("[Ferrowisps] Failed to store ") + what + QStringLiteral(": ")
                                + stored.error().message;
    m_saveFailureMessage = QStringLiteral("Your AI providers could not be saved: ") + stored.error().message;
    return false;
}

std::optional<QString> AIProviderManager::saveFailureMessage() const
{
    std::lock_guard lock(m_mutex);
    ensureLoadedLocked();
    return m_saveFailureMessage;
}

QList<AIProviderConfig> AIProviderManager::providers() const
{
    std::lock_guard lock(m_mutex);
    ensureLoadedLocked();
    return m_providers;
}

std::optional<QString> AIProviderManager::integrityFailureMessage() const
{
    std::lock_guard lock(m_mutex);
    ensureLoadedLocked();
    return m_integrityFailureMessage;
}

void AIProviderManager::clearIntegrityFailureMessage()
{
    {
        std::lock_guard lock(m_mutex);
        ensureLoadedLocked();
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
    std::lock_guard lock(m_mutex);
    ensureLoadedLocked();
    return defaultProviderLocked();
}

std::optional<AIProviderConfig> AIProviderManager::provider(const std::optional<QUuid>& id) const
{
    std::lock_guard lock(m_mutex);
    ensureLoadedLocked();
    if (!id)
        return defaultProviderLocked();
    for (const AIProviderConfig& provider : m_providers)
        if (provider.id == *id)
            return provider;
    return std::nullopt;
}

void AIProviderManager::addProvider(AIProviderConfig provider)
{
    {
        std::lock_guard lock(m_mutex);
        ensureLoadedLocked();
        if (m_providers.isEmpty())
            provider.isDefault = true;
        m_providers.append(provider);
        saveLocked();
    }
    emit changed();
}

void AIProviderManager::updateProvider(const AIProviderConfig& provider)
{
    {
        std::lock_guard lock(m_mutex);
        ensureLoadedLocked();
        const auto it = std::find_if(m_providers.begin(), m_providers.end(), [&](const AIProviderConfig& p) { return p.id == provider.id; });
        if (it == m_providers.end())
            return;
        *it = provider;
        m_modelCache.remove(provider.id);
        m_modelCacheTimestamps.remove(provider.id);
        saveLocked();
    }
    emit changed();
}

void AIProviderManager::removeProvider(const QUuid& id)
{
    QStringList orphanedKeys;
    {
        std::lock_guard lock(m_mutex);
        ensureLoadedLocked();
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
    // Outside the lock: the secret service may take its time.
    if (m_dependencies.credentials)
        for (const QString& key : orphanedKeys)
            if (auto removed = m_dependencies.credentials->removeSecret(key); !removed)
                qWarning().noquote() << QStringLiteral("[Ferrowisps] Could not remove a removed provider's API key: ")
                                            + removed.error().description;
    emit changed();
}

void AIProviderManager::setDefaultProvider(const QUuid& id)
{
    {
        std::lock_guard lock(m_mutex);
        ensureLoadedLocked();
        for (AIProviderConfig& provider : m_providers)
            provider.isDefault = provider.id == id;
        saveLocked();
    }
    emit changed();
}

QStringList AIProviderManager::fetchModels(const QUuid& id)
{
    std::optional<AIProviderConfig> record;
    {
        std::lock_guard lock(m_mutex);
        ensureLoadedLocked();
        const auto cached = m_modelCache.constFind(id);
        const auto stamp = m_modelCacheTimestamps.constFind(id);
        if (cached != m_modelCache.cend() && stamp != m_modelCacheTimestamps.cend()
            && stamp->msecsTo(m_dependencies.clock->now()) < qint64(cacheDurationSeconds * 1000))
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
            m_modelCacheTimestamps.insert(id, m_dependencies.clock->now());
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
