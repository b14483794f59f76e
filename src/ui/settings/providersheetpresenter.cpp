#include "ui/settings/providersheetpresenter.h"

#include "ai/aiprovidermanager.h"
#include "ai/aiservice.h"
#include "platform/backgroundqueue.h"
#include "platform/timeoutscheduling.h"
#include "store/credentialstore.h"

#include <QHostAddress>
#include <QUrl>

namespace {

QString originOf(const QString& url)
{
    const QUrl parsed(url);
    return parsed.scheme() + QStringLiteral("://") + parsed.authority();
}

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

}  // namespace

QString ProviderSheetPresenter::defaultBaseURL(AIProviderType type, const AIProviderHosts& hosts)
{
    switch (type) {
    case AIProviderType::ollama: return hosts.ollamaBaseURL;
    case AIProviderType::lmStudio: return hosts.lmStudioBaseURL;
    case AIProviderType::openAI: return hosts.openAIBaseURL;
    case AIProviderType::anthropic: return originOf(hosts.anthropicMessagesURL);
    case AIProviderType::googleAI: return hosts.googleAIBaseURL;
    case AIProviderType::openRouter: return hosts.openRouterBaseURL;
    case AIProviderType::openAICompatible: return hosts.openAIBaseURL;
    }
    return QString();
}

QString ProviderSheetPresenter::keyPage(AIProviderType type)
{
    switch (type) {
    case AIProviderType::openAI: return QStringLiteral("https://platform.openai.com/api-keys");
    case AIProviderType::anthropic: return QStringLiteral("https://console.anthropic.com/settings/keys");
    case AIProviderType::googleAI: return QStringLiteral("https://aistudio.google.com/apikey");
    case AIProviderType::openRouter: return QStringLiteral("https://openrouter.ai/keys");
    default: return QString();
    }
}

QString ProviderSheetPresenter::keyReference(const QUuid& id)
{
    return QStringLiteral("api_key_") + id.toString(QUuid::WithoutBraces).toUpper();
}

bool ProviderSheetPresenter::usesFixedHost(AIProviderType type)
{
    return type == AIProviderType::openAI || type == AIProviderType::anthropic || type == AIProviderType::googleAI
           || type == AIProviderType::openRouter;
}

ProviderSheetPresenter::ProviderSheetPresenter(const SettingsServices& services,
                                               std::optional<AIProviderConfig> existing, QObject* parent)
    : QObject(parent), m_services(services), m_existing(std::move(existing))
{
    if (m_existing) {
        m_type = m_existing->type;
        m_name = m_existing->name;
        m_baseURL = m_existing->baseURL;
        m_defaultModel = m_existing->defaultModel;
    } else {
        m_baseURL = defaultBaseURL(m_type, m_services.formClients.hosts);
    }
    loadModels(false);
}

ProviderSheetPresenter::~ProviderSheetPresenter()
{
    m_services.scheduler->cancel(m_debounceID);
    if (m_stop)
        m_stop->request_stop();
}

bool ProviderSheetPresenter::canFetchModels() const
{
    return m_type == AIProviderType::ollama || m_type == AIProviderType::lmStudio || !m_key.isEmpty();
}

QString ProviderSheetPresenter::baseURLProblem() const
{
    if (usesFixedHost(m_type))
        return QString();
    const QUrl url(m_baseURL.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty())
        return QString();
    return QStringLiteral("The Base URL must be an http:// or https:// address with a host name.");
}

QString ProviderSheetPresenter::plainHTTPWarning() const
{
    if (m_type == AIProviderType::ollama || usesFixedHost(m_type))
        return QString();
    const QUrl url(m_baseURL.trimmed());
    const bool keptKey = m_existing && m_existing->apiKeyRef && m_baseURL.trimmed() == m_existing->baseURL.trimmed();
    const bool hasKey = !m_key.isEmpty() || keptKey;
    if (!hasKey || url.scheme().toLower() != u"http" || url.host().isEmpty() || isLoopbackHost(url.host()))
        return QString();
    return QStringLiteral("The API key will travel unencrypted over http to %1. Use https unless you trust every "
                          "network in between.")
        .arg(url.host());
}

bool ProviderSheetPresenter::isSaveDisabled() const
{
    return m_saving || (m_name.isEmpty() && m_defaultModel.isEmpty()) || !baseURLProblem().isEmpty();
}

void ProviderSheetPresenter::setType(AIProviderType type)
{
    if (isEditing() || type == m_type)
        return;
    m_type = type;
    emit typeChanged(type);
    setBaseURL(defaultBaseURL(type, m_services.formClients.hosts));
    if (m_name.isEmpty())
        setName(aiProviderTypeDisplayName(type));
    m_models.clear();
    m_defaultModel.clear();
    m_fetchError.reset();
    emit stateChanged();
    loadModels(false);
}

void ProviderSheetPresenter::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    emit nameChanged(name);
    emit stateChanged();
}

void ProviderSheetPresenter::setBaseURL(const QString& url)
{
    if (url == m_baseURL)
        return;
    m_baseURL = url;
    emit baseURLChanged(url);
    emit stateChanged();
}

void ProviderSheetPresenter::setKey(const QString& key)
{
    if (key == m_key)
        return;
    m_key = key;
    emit stateChanged();
    loadModels(true);
}

void ProviderSheetPresenter::chooseModel(const QString& model)
{
    if (model == m_defaultModel)
        return;
    m_defaultModel = model;
    emit stateChanged();
}

std::optional<QString> ProviderSheetPresenter::storedKeyReference() const
{
    // The stored key goes only where it was saved for: the fixed host, or the
    // address the provider was saved with.
    if (!m_existing || !m_existing->apiKeyRef)
        return std::nullopt;
    if (!usesFixedHost(m_type) && m_baseURL.trimmed() != m_existing->baseURL.trimmed())
        return std::nullopt;
    return m_existing->apiKeyRef;
}

void ProviderSheetPresenter::cancel()
{
    ++m_generation;
    m_services.scheduler->cancel(m_debounceID);
    if (m_stop)
        m_stop->request_stop();
}

void ProviderSheetPresenter::loadModels(bool debounced)
{
    const bool wasFetching = m_fetching;
    cancel();
    const bool fetch = canFetchModels() || (m_existing && m_existing->apiKeyRef);
    if (!fetch) {
        // The cancelled request's answer will never come: say so.
        if (wasFetching) {
            m_fetching = false;
            emit stateChanged();
        }
        return;
    }
    const quint64 generation = m_generation;
    if (debounced)
        m_services.scheduler->schedule(m_debounceID, debounceSeconds, [this, generation] { startFetch(generation); });
    else
        startFetch(generation);
}

void ProviderSheetPresenter::startFetch(quint64 generation)
{
    if (generation != m_generation)
        return;
    m_fetching = true;
    m_fetchError.reset();
    emit stateChanged();

    AIProviderConfig form;
    form.type = m_type;
    form.baseURL = m_baseURL.trimmed();
    // A typed key is used as it is; the stored one is read on the read pool
    // with the request, as the keyring may take its time (or not answer).
    const bool asksWithKey = m_type != AIProviderType::ollama;
    const std::optional<QString> typedKey = asksWithKey && !m_key.isEmpty() ? std::optional<QString>(m_key) : std::nullopt;
    const std::optional<QString> storedKey = asksWithKey && !typedKey ? storedKeyReference() : std::nullopt;
    const bool localServer = m_type == AIProviderType::ollama || m_type == AIProviderType::lmStudio;
    m_stop = std::make_shared<std::stop_source>();
    AIServiceEnvironment environment = m_services.formClients;
    environment.credentials = nullptr;
    environment.connection.stop = m_stop->get_token();
    // A cancelled request's answer is stale by the time it arrives: the
    // generation tells.
    m_services.reads->run(
        this,
        [form, typedKey, storedKey, localServer, environment,
         credentials = m_services.credentials.get()]() -> FetchAnswer {
            std::optional<QString> key = typedKey;
            if (storedKey) {
                AIProviderConfig stored = form;
                stored.apiKeyRef = storedKey;
                auto read = readProviderKey(stored, credentials);
                // A key the keyring would not give: nothing is asked without it.
                if (!read)
                    return {std::nullopt, false, read.error().description};
                if (*read)
                    key = **read;
            }
            const bool withoutKey = localServer && (!key || key->isEmpty());
            try {
                return {makeAIService(form, key, environment)->listModels(), withoutKey, std::nullopt};
            } catch (...) {
                return {std::nullopt, withoutKey, std::nullopt};
            }
        },
        [this, generation](FetchAnswer answer) {
            m_fetchWithoutKey = answer.withoutKey;
            finishFetch(generation, std::move(answer.models), std::move(answer.keyUnreadable));
        });
}

void ProviderSheetPresenter::finishFetch(quint64 generation, std::optional<QStringList> models,
                                         std::optional<QString> keyUnreadable)
{
    // A newer request (or a cancel) came after this one: its answer is stale.
    if (generation != m_generation)
        return;
    m_fetching = false;
    if (models) {
        m_models = *models;
        if (m_defaultModel.isEmpty() && !m_models.isEmpty())
            m_defaultModel = m_models.first();
    } else {
        m_fetchError = keyUnreadable ? *keyUnreadable : m_fetchWithoutKey ? serverFailedText : fetchFailedText;
        m_models.clear();
    }
    emit stateChanged();
}

void ProviderSheetPresenter::openLink(const QUrl& link)
{
    m_services.openURL(link);
}

bool ProviderSheetPresenter::save()
{
    if (isSaveDisabled())
        return false;
    AIProviderManager& manager = *m_services.providers;
    // A provider removed while the sheet was open gets no key stored for it.
    if (m_existing && !manager.provider(m_existing->id)) {
        emit saved();
        return true;
    }
    const std::optional<QUuid> addedID = m_existing ? std::nullopt : std::optional<QUuid>(QUuid::createUuid());
    if (m_key.isEmpty())
        return keep(addedID, std::nullopt);
    // The key is written on the read pool, as the keyring may take its time,
    // or show its own unlock prompt: the window answers meanwhile and Save
    // waits for the outcome.
    const QString reference = m_existing ? m_existing->apiKeyRef.value_or(keyReference(m_existing->id))
                                         : keyReference(*addedID);
    m_saving = true;
    m_saveError.clear();
    emit stateChanged();
    m_services.reads->run(
        this,
        [credentials = m_services.credentials.get(), reference, key = m_key] {
            return credentials->writeSecret(reference, key);
        },
        [this, addedID, reference](std::expected<void, SecretError> written) {
            m_saving = false;
            if (!written) {
                failSave(QStringLiteral("Couldn't store the API key: ") + written.error().description);
                return;
            }
            keep(addedID, reference);
        });
    return false;
}

bool ProviderSheetPresenter::keep(const std::optional<QUuid>& addedID, const std::optional<QString>& keyReference)
{
    AIProviderManager& manager = *m_services.providers;
    const QString name = m_name.isEmpty() ? aiProviderTypeDisplayName(m_type) : m_name;
    bool kept = true;
    if (m_existing) {
        if (!manager.provider(m_existing->id)) {
            emit saved();
            return true;
        }
        AIProviderConfig updated = *m_existing;
        updated.name = name;
        updated.baseURL = m_baseURL;
        updated.defaultModel = m_defaultModel;
        if (keyReference)
            updated.apiKeyRef = keyReference;
        kept = manager.updateProvider(updated);
    } else {
        AIProviderConfig added;
        added.id = *addedID;
        added.name = name;
        added.type = m_type;
        added.baseURL = m_baseURL;
        added.defaultModel = m_defaultModel;
        added.apiKeyRef = keyReference;
        kept = manager.addProvider(added);
    }
    if (!kept) {
        failSave(QStringLiteral("Couldn't save the provider: ")
                 + manager.integrityFailureMessage().value_or(AIProviderManager::unavailableMessage));
        return false;
    }
    emit saved();
    return true;
}

void ProviderSheetPresenter::failSave(const QString& message)
{
    m_saveError = message;
    emit saveFailed(m_saveError);
    emit stateChanged();
}
