#include "ai/aiservicefactory.h"

#include "ai/aiexecutionerror.h"
#include "ai/anthropicservice.h"
#include "ai/googleaiservice.h"
#include "ai/ollamaservice.h"
#include "ai/openaicompatibleservice.h"
#include "ai/visioncapabilitycache.h"
#include "platform/httpclient.h"
#include "store/credentialstore.h"
#include "store/keychainstrings.h"

const AIProviderHosts& AIProviderHosts::standard()
{
    static const AIProviderHosts hosts;
    return hosts;
}

namespace {

// The client of a provider whose key the keyring would not give: every
// request fails with the keyring's reason, and nothing is sent without the key.
class UnreadableKeyService final : public AIService {
public:
    explicit UnreadableKeyService(QString reason) : m_reason(std::move(reason)) { }
    AICompletionResult complete(const AICompletionRequest&) const override { fail(); }
    ChatCompletionResponse chat(const ChatCompletionRequest&) const override { fail(); }
    QStringList listModels() const override { fail(); }

private:
    [[noreturn]] void fail() const { throw AIExecutionError::apiError(m_reason); }

    QString m_reason;
};

} // namespace

std::expected<std::optional<QString>, SecretError> readProviderKey(const AIProviderConfig& provider,
                                                                   const CredentialStore* credentials)
{
    // A local Ollama server is never sent a key, so the keyring is not asked.
    if (!provider.apiKeyRef || !credentials || provider.type == AIProviderType::ollama)
        return std::optional<QString>();
    auto stored = credentials->readSecret(*provider.apiKeyRef);
    if (stored)
        return std::optional<QString>(*stored);
    if (stored.error().kind == SecretError::Kind::NotFound)
        return std::optional<QString>();
    return std::unexpected(stored.error());
}

std::unique_ptr<AIService> makeAIService(const AIProviderConfig& provider, const AIServiceEnvironment& environment)
{
    auto key = readProviderKey(provider, environment.credentials.get());
    if (!key)
        return std::make_unique<UnreadableKeyService>(key.error().description);
    return makeAIService(provider, *key, environment);
}

std::unique_ptr<AIService> makeAIService(const AIProviderConfig& provider, const std::optional<QString>& key,
                                         const AIServiceEnvironment& environment)
{
    const std::shared_ptr<VisionCapabilityCache> cache = environment.visionCache ? environment.visionCache.shared() : VisionCapabilityCache::shared();
    const AIProviderHosts& hosts = environment.hosts;
    const auto openAICompatible = [&](const QString& baseURL, bool probes, QList<QPair<QString, QString>> extra = {}) {
        OpenAICompatibleService::Settings settings { baseURL, key, std::move(extra), probes, hosts.openAIDomain };
        return std::make_unique<OpenAICompatibleService>(std::move(settings), environment.connection, cache);
    };
    switch (provider.type) {
    case AIProviderType::ollama:
        return std::make_unique<OllamaService>(provider.baseURL, environment.connection, cache);
    case AIProviderType::lmStudio:
        return openAICompatible(provider.baseURL, true);
    case AIProviderType::openAI:
        return openAICompatible(hosts.openAIBaseURL, false);
    case AIProviderType::anthropic:
        return std::make_unique<AnthropicService>(hosts.anthropicMessagesURL, key.value_or(QString()), environment.connection);
    case AIProviderType::googleAI:
        return std::make_unique<GoogleAIService>(hosts.googleAIBaseURL, key.value_or(QString()), environment.connection);
    case AIProviderType::openRouter:
        return openAICompatible(hosts.openRouterBaseURL, false,
                                { { QStringLiteral("HTTP-Referer"), hosts.openRouterReferer }, { QStringLiteral("X-Title"), QStringLiteral("Ferrowisps") } });
    case AIProviderType::openAICompatible:
        return openAICompatible(provider.baseURL, false);
    }
    return openAICompatible(provider.baseURL, false);
}

std::unique_ptr<AIService> makeKeychainAIService(const AIProviderConfig& provider, std::stop_token stop,
                                                 const CredentialStore* credentials, std::shared_ptr<HttpClient> http,
                                                 const AIProviderHosts& hosts)
{
    static const KeychainCredentialStore keychain;
    AIServiceEnvironment environment;
    environment.credentials = credentials ? credentials : &keychain;
    environment.hosts = hosts;
    environment.connection = AIConnection { http ? std::move(http) : HttpClient::shared(), std::move(stop) };
    return makeAIService(provider, environment);
}
