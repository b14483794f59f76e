#include "ai/aiexecutionerror.h"
#include "ai/aiproviderconfig.h"
#include "ai/visioncapabilitycache.h"

#include <gtest/gtest.h>

TEST(AIProviderConfig, IsLocal)
{
    struct Case {
        QString baseURL;
        bool local;
    };
    const Case cases[] = {
        { "http://localhost:11434", true }, { "https://LocalHost/v1", true }, { "http://127.0.0.1:1234/api", true },
        { "http://[::1]:8080", true }, { "http://0.0.0.0", true },
        // A ".local" host is another machine on the network, not this one.
        { "http://studio.local:1234", false }, { "box.local", false },
        { "localhost", true }, { "localhost:11434", false }, { "", false },
        { "http://192.168.1.20:11434", false }, { "https://api.openai.com", false }, { "http://127.0.0.2", false },
    };
    for (const Case& c : cases) {
        AIProviderConfig provider;
        provider.baseURL = c.baseURL;
        EXPECT_EQ(provider.isLocal(), c.local) << c.baseURL.toStdString();
    }
    AIProviderConfig lan;
    lan.baseURL = "http://Studio.LOCAL:1234";
    EXPECT_TRUE(lan.isOnLocalNetwork());
    lan.baseURL = "http://localhost:1234";
    EXPECT_FALSE(lan.isOnLocalNetwork());
}

TEST(AIProviderConfig, ListRoundTripAndRefusals)
{
    AIProviderConfig a { QUuid::createUuid(), "Local", AIProviderType::ollama, "http://localhost:11434", std::nullopt, "llama3", true };
    AIProviderConfig b { QUuid::createUuid(), "Claude", AIProviderType::anthropic, "", QStringLiteral("api_key_x"), "claude-opus-4-6", false };
    const QByteArray document = encodeAIProviderList({ a, b });
    EXPECT_FALSE(document.contains("apiKeyRef\":null"));
    EXPECT_TRUE(document.contains(a.id.toString(QUuid::WithoutBraces).toUpper().toUtf8()));
    const auto decoded = decodeAIProviderList(document);
    ASSERT_TRUE(decoded.has_value());
    ASSERT_EQ(decoded->size(), 2);
    EXPECT_EQ(decoded->at(0).id, a.id);
    EXPECT_FALSE(decoded->at(0).apiKeyRef.has_value());
    EXPECT_EQ(decoded->at(1).apiKeyRef, QStringLiteral("api_key_x"));
    EXPECT_EQ(decoded->at(1).type, AIProviderType::anthropic);

    const QByteArray id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8();
    const QByteArray good = "{\"id\":\"" + id + "\",\"name\":\"n\",\"type\":\"openAI\",\"baseURL\":\"\",\"defaultModel\":\"m\",\"isDefault\":false";
    EXPECT_TRUE(decodeAIProviderList("[" + good + ",\"apiKeyRef\":null,\"extra\":1}]").has_value());
    EXPECT_FALSE(decodeAIProviderList("[" + QByteArray(good).replace("openAI", "mystery") + "}]").has_value());
    EXPECT_FALSE(decodeAIProviderList("[" + QByteArray(good).replace(",\"isDefault\":false", "") + "}]").has_value());
    EXPECT_FALSE(decodeAIProviderList("[" + QByteArray(good).replace("\"isDefault\":false", "\"isDefault\":\"no\"") + "}]").has_value());
    EXPECT_FALSE(decodeAIProviderList("{}").has_value());
    EXPECT_FALSE(decodeAIProviderList("not json").has_value());
    EXPECT_EQ(aiProviderTypeDisplayName(AIProviderType::anthropic), "Anthropic (Claude)");
}

TEST(AIExecutionError, Descriptions)
{
    EXPECT_EQ(AIExecutionError::apiError("").errorDescription(), "AI API error: ");
    EXPECT_EQ(AIExecutionError::imageTooLarge(10485761, 10485760).errorDescription(),
              "Image is too large (10485761 bytes, limit 10485760 bytes). Use a smaller image.");
    EXPECT_EQ(AIExecutionError::modelLacksVision("llava:7b").errorDescription(),
              QStringLiteral("Model `llava:7b` does not support image input \u2014 pick a vision-capable model."));
    EXPECT_EQ(AIExecutionError::noProvider().errorDescription(), "No AI provider configured. Add one in Settings > AI Providers.");
    EXPECT_EQ(AIExecutionError::schemaValidationFailed("x").errorDescription(), "AI output failed schema validation after all retries: x");
}

TEST(VisionCapabilityCache, NameGuessAndKeys)
{
    for (const char* yes : { "my-llava-finetune:7b", "GPT-4o-mini", "gemini-2.5-pro", "claude-sonnet-4-5" })
        EXPECT_TRUE(modelNameSuggestsVision(yes)) << yes;
    for (const char* no : { "llama3.2", "gpt-5", "mistral", "" })
        EXPECT_FALSE(modelNameSuggestsVision(no)) << no;
    VisionCapabilityCache cache;
    cache.store(VisionCapabilityCache::key("http://a", "LLaVA"), true);
    EXPECT_EQ(cache.lookup(VisionCapabilityCache::key("http://a", "llava")), true);
    EXPECT_EQ(cache.lookup(VisionCapabilityCache::key("http://b", "llava")), std::nullopt);
}
