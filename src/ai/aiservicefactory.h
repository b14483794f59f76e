#pragma once

#include "ai/aihttp.h"
#include "ai/aiproviderconfig.h"
#include "ai/aiservice.h"
#include "platform/optionalservice.h"
#include "store/credentialstore.h"

#include <expected>
#include <memory>
#include <optional>
#include <stop_token>

class HttpClient;
class VisionCapabilityCache;

// The fixed public hosts of the hosted providers; tests point them at a
// loopback server.
struct AIProviderHosts {
    // Where the local servers answer by default (new providers start there).
    QString ollamaBaseURL = QStringLiteral("http://localhost:11434");
    QString lmStudioBaseURL = QStringLiteral("http://localhost:1234");
    QString openAIBaseURL = QStringLiteral("https://api.openai.com");
    // Model listings on a base URL holding this keep chat models only.
    QString openAIDomain = QStringLiteral("openai.com");
    QString anthropicMessagesURL = QStringLiteral("https://api.anthropic.com/v1/messages");
    QString googleAIBaseURL = QStringLiteral("https://generativelanguage.googleapis.com");
    QString openRouterBaseURL = QStringLiteral("https://openrouter.ai/api");
    QString openRouterReferer = QStringLiteral("https://ferrowisps.app");

    static const AIProviderHosts& standard();
};

// What every client made for one request shares.
struct AIServiceEnvironment {
    // The keys, read afresh per client. Optional by design: without it, no
    // key is read (the client has the key given to it, or none).
    OptionalService<const CredentialStore> credentials;
    AIProviderHosts hosts = AIProviderHosts::standard();
    AIConnection connection;
    // What each model was found to take in images. Optional: without it, the
    // process's cache (VisionCapabilityCache::shared()), which every client
    // shares so a model's answer is learnt once.
    OptionalShared<VisionCapabilityCache> visionCache;
};

// The provider's key as the credential store holds it: none when the
// provider names no key, when none is stored under its name, or without a
// store; the store's own error when it could not be read (a keyring locked or
// not answering), which is never taken for "no key".
std::expected<std::optional<QString>, SecretError> readProviderKey(const AIProviderConfig& provider,
                                                                   const CredentialStore* credentials);

// A client for the provider: the right protocol, the fixed host or the
// record's base URL, and its key from the credential store. When the key
// cannot be read, the client sends nothing: each request fails with the
// store's reason (an AIExecutionError).
std::unique_ptr<AIService> makeAIService(const AIProviderConfig& provider, const AIServiceEnvironment& environment);
// The same with the key given (the settings' form, before anything is
// stored); none: no key.
std::unique_ptr<AIService> makeAIService(const AIProviderConfig& provider, const std::optional<QString>& key,
                                         const AIServiceEnvironment& environment);

// The client of one request or run: its key from the keychain (or from
// `credentials` when given), the shared HTTP client (or `http`), and `stop`
// aborting whatever it has under way. Every AI caller (the prompt and agent
// nodes, the flow builder) makes its clients here from the provider's record
// as it is at that moment, so a changed key or base URL counts at once.
std::unique_ptr<AIService> makeKeychainAIService(const AIProviderConfig& provider, std::stop_token stop,
                                                 const CredentialStore* credentials = nullptr,
                                                 std::shared_ptr<HttpClient> http = nullptr,
                                                 const AIProviderHosts& hosts = AIProviderHosts::standard());
