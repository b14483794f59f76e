#include "ai/aiexecutionerror.h"
#include "ai/anthropicservice.h"
#include "ai/googleaiservice.h"
#include "ai/ollamaservice.h"
#include "ai/visioncapabilitycache.h"

#include "ai/aisupport.h"

#include <gtest/gtest.h>

using Reply = LoopbackHttpServer::Reply;
using Request = LoopbackHttpServer::Request;

TEST(AnthropicService, ChatRequestGroupsToolResultsAndDefinesHistoryTools)
{
    LoopbackHttpServer server([](const Request&) {
        return Reply::json("{\"model\":\"claude-x\",\"stop_reason\":\"tool_use\",\"usage\":{\"input_tokens\":12},"
                           "\"content\":[{\"type\":\"text\",\"text\":\"a\"},{\"type\":\"text\",\"text\":\"\"},{\"type\":\"text\",\"text\":\"b\"},"
                           "{\"type\":\"tool_use\",\"id\":\"t1\",\"name\":\"read\"},{\"type\":\"tool_use\",\"name\":\"noid\"}]}");
    });
    AnthropicService service(QString::fromUtf8(server.url("/v1/messages")), "key", testConnection());
    ChatCompletionRequest request;
    request.model = "claude-opus-4-6";
    request.temperature = 1.5;
    request.messages = {
        { ChatMessageRole::system, "A", std::nullopt, std::nullopt },
        { ChatMessageRole::system, "B", std::nullopt, std::nullopt },
        { ChatMessageRole::user, "go", std::nullopt, std::nullopt },
        { ChatMessageRole::assistant, std::nullopt, QList<ToolCall> { { "c1", "read", "[1]" }, { "c2", "list", "{\"p\":\"/\"}" } }, std::nullopt },
        { ChatMessageRole::tool, "one", std::nullopt, QStringLiteral("c1") },
        { ChatMessageRole::tool, std::nullopt, std::nullopt, std::nullopt },
        { ChatMessageRole::assistant, std::nullopt, std::nullopt, std::nullopt },
    };
    const ChatCompletionResponse response = service.chat(request);
    EXPECT_EQ(response.message.content, QStringLiteral("a\nb"));
    EXPECT_EQ(*response.message.toolCalls, (QList<ToolCall> { { "t1", "read", "{}" } }));
    EXPECT_EQ(response.stopReason, StopReason::toolUse);
    EXPECT_EQ(response.model, "claude-x");
    EXPECT_EQ(response.tokensUsed, 12);

    const Request sent = server.requests().at(0);
    EXPECT_EQ(sent.header("x-api-key"), "key");
    EXPECT_EQ(sent.header("anthropic-version"), "2023-06-01");
    EXPECT_EQ(sent.body,
              "{\"model\":\"claude-opus-4-6\",\"messages\":[{\"role\":\"user\",\"content\":\"go\"},"
              "{\"role\":\"assistant\",\"content\":[{\"type\":\"tool_use\",\"id\":\"c1\",\"name\":\"read\",\"input\":{}},"
              "{\"type\":\"tool_use\",\"id\":\"c2\",\"name\":\"list\",\"input\":{\"p\":\"/\"}}]},"
              "{\"role\":\"user\",\"content\":[{\"type\":\"tool_result\",\"tool_use_id\":\"c1\",\"content\":\"one\"},"
              "{\"type\":\"tool_result\",\"tool_use_id\":\"\",\"content\":\"\"}]},"
              "{\"role\":\"assistant\",\"content\":[{\"type\":\"text\",\"text\":\"\"}]}],"
              "\"max_tokens\":4096,\"temperature\":1,\"system\":\"A\\n\\nB\","
              "\"tools\":[{\"name\":\"read\",\"description\":\"\",\"input_schema\":{\"type\":\"object\"}},"
              "{\"name\":\"list\",\"description\":\"\",\"input_schema\":{\"type\":\"object\"}}],\"tool_choice\":{\"type\":\"none\"}}");
}

TEST(AnthropicService, CompletionAndReplyChecks)
{
    LoopbackHttpServer server([](const Request&) {
        return Reply::json("{\"content\":[{\"type\":\"text\",\"text\":\"first\"},{\"type\":\"text\",\"text\":\"second\"}]}");
    });
    AnthropicService service(QString::fromUtf8(server.url("/v1/messages")), "", testConnection());
    AICompletionRequest request { "Hi", QString(), "claude-haiku", -0.2, std::nullopt, { { "IMG", "image/png" } } };
    EXPECT_EQ(service.complete(request), (AICompletionResult { "first", "claude-haiku", 0 }));
    EXPECT_EQ(server.requests().at(0).body,
              "{\"model\":\"claude-haiku\",\"messages\":[{\"role\":\"user\",\"content\":[{\"type\":\"image\",\"source\":"
              "{\"type\":\"base64\",\"media_type\":\"image/png\",\"data\":\"SU1H\"}},{\"type\":\"text\",\"text\":\"Hi\"}]}],"
              "\"max_tokens\":4096,\"temperature\":0,\"system\":\"\"}");
    EXPECT_TRUE(server.requests().at(0).hasHeader("x-api-key"));
    server.setHandler([](const Request&) { return Reply::json("{\"error\":{\"message\":\"overloaded\"}}", 529); });
    EXPECT_EQ(thrownText([&] { service.complete(request); }), "AI API error: overloaded");
    server.setHandler([](const Request&) { return Reply::json("{}", 500); });
    EXPECT_EQ(thrownText([&] { service.complete(request); }), "AI API error: HTTP 500: Request failed");
    EXPECT_EQ(service.listModels().size(), 3);
}

TEST(GoogleAIService, CompletionModelNameAndModelList)
{
    LoopbackHttpServer server([](const Request& request) {
        if (request.method == "GET")
            return Reply::json("{\"models\":[{\"name\":\"models/gemini-2.5-flash\"},{\"name\":\"models/embedding-001\"},"
                               "{\"name\":\"gemini-x\"},{\"name\":\"GEMINI-PRO\"}]}");
        return Reply::json("{\"candidates\":[{\"content\":{\"parts\":[{\"text\":\"one\"},{\"text\":\"two\"}]}},{}]}");
    });
    GoogleAIService service(QString::fromUtf8(server.url("")), "gk", testConnection());
    AICompletionRequest request { "Hi", std::nullopt, "gemini-2.5/../../evil?x=1", 1.239, std::nullopt, {} };
    EXPECT_EQ(service.complete(request), (AICompletionResult { "one", request.model, std::nullopt }));
    const Request sent = server.requests().at(0);
    EXPECT_EQ(sent.target, "/v1beta/models/gemini-2.5%2F..%2F..%2Fevil%3Fx%3D1:generateContent");
    EXPECT_EQ(sent.header("x-goog-api-key"), "gk");
    EXPECT_EQ(sent.body, "{\"contents\":[{\"role\":\"user\",\"parts\":[{\"text\":\"Hi\"}]}],\"generationConfig\":{\"temperature\":1.24}}");
    EXPECT_EQ(service.listModels(), (QStringList { "gemini-2.5-flash", "gemini-x" }));
    EXPECT_TRUE(thrownText([&] { service.chat({}); }).contains("not yet supported for Google AI"));
}

TEST(OllamaService, GenerateChatTokenCountsAndVision)
{
    LoopbackHttpServer server([](const Request& request) {
        if (request.target == "/api/generate")
            return Reply::json("{\"response\":\"gen\",\"total_duration\":2500000000}");
        if (request.target == "/api/chat")
            return Reply::json("{\"message\":{\"content\":\"seen\"},\"eval_count\":57}");
        if (request.target == "/api/tags")
            return Reply::json("{\"models\":[{\"name\":\"llama3:latest\"},{\"size\":1}]}");
        if (bodyOf(request).value("model").toString() == "llava")
            return Reply::json("{\"capabilities\":[\"completion\",\"vision\"]}");
        return Reply::json("{}");
    });
    auto cache = std::make_shared<VisionCapabilityCache>();
    OllamaService service(QString::fromUtf8(server.url("")), testConnection(), cache);
    AICompletionRequest request { "Hi", std::nullopt, "llama3", 1.7, 100, {} };
    // A duration is no token count.
    EXPECT_EQ(service.complete(request), (AICompletionResult { "gen", "llama3", std::nullopt }));
    EXPECT_EQ(server.requests().at(0).body,
              "{\"model\":\"llama3\",\"prompt\":\"Hi\",\"stream\":false,\"options\":{\"temperature\":1.7,\"num_predict\":100,\"num_ctx\":4096}}");
    request.images = { { "IMG", "image/png" } };
    request.systemPrompt = QStringLiteral("S");
    request.maxTokens.reset();
    EXPECT_EQ(service.complete(request).tokensUsed, 57);
    EXPECT_EQ(server.requests().at(1).body,
              "{\"model\":\"llama3\",\"messages\":[{\"role\":\"system\",\"content\":\"S\"},{\"role\":\"user\",\"content\":\"Hi\",\"images\":[\"SU1H\"]}],"
              "\"stream\":false,\"options\":{\"temperature\":1.7,\"num_ctx\":4096}}");
    EXPECT_EQ(service.listModels(), QStringList { "llama3:latest" });

    EXPECT_EQ(service.supportsVision("llava"), true);
    const int asked = server.requestCount();
    EXPECT_EQ(service.supportsVision("LLaVA"), true);
    EXPECT_EQ(server.requestCount(), asked);
    EXPECT_EQ(service.supportsVision("nocaps"), std::nullopt);
    EXPECT_EQ(service.supportsVision("nocaps"), std::nullopt);
    EXPECT_EQ(server.requestCount(), asked + 2);

    AICompletionRequest big { QString(120000, QLatin1Char('x')), std::nullopt, "m", 0.5, std::nullopt, {} };
    EXPECT_EQ(OllamaService::contextSize(big), 32768);
    big.prompt = QString(9000, QLatin1Char('x'));
    EXPECT_EQ(OllamaService::contextSize(big), 5048);

    server.setHandler([](const Request&) { return Reply::json("{\"error\":\"model 'x' not found\"}", 404); });
    EXPECT_EQ(thrownText([&] { service.complete(request); }), "AI API error: model 'x' not found");
    EXPECT_TRUE(thrownText([&] { service.chat({}); }).contains("not yet supported for Ollama"));
}
