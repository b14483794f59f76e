#include "ai/aiexecutionerror.h"
#include "ai/aiservicefactory.h"
#include "ai/openaicompatibleservice.h"
#include "ai/visioncapabilitycache.h"

#include "ai/aisupport.h"
#include "support/inmemorycredentialstore.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using Reply = LoopbackHttpServer::Reply;
using Request = LoopbackHttpServer::Request;

namespace {

OpenAICompatibleService service(const LoopbackHttpServer& server, std::shared_ptr<VisionCapabilityCache> cache = {},
                                bool lmStudio = false, QString domain = {})
{
    return OpenAICompatibleService({ QString::fromUtf8(server.url("")), QStringLiteral("sk-1"), {}, lmStudio, domain },
                                   testConnection(), cache ? cache : std::make_shared<VisionCapabilityCache>());
}

AICompletionRequest completion(const QString& model)
{
    AICompletionRequest request;
    request.prompt = QStringLiteral("Hi");
    request.model = model;
    request.temperature = 0.666;
    return request;
}

} // namespace

TEST(OpenAICompatibleService, GoldenCompletionRequests)
{
    LoopbackHttpServer server([](const Request&) { return Reply::json("{\"choices\":[{\"message\":{\"content\":\" ok \"}}],\"usage\":{\"total_tokens\":7}}"); });
    AICompletionRequest request = completion("gpt-4o");
    request.systemPrompt = QString();
    request.maxTokens = 50;
    request.images = { { "PNG", "image/png" }, { "JPG", "image/jpeg" } };
    const AICompletionResult result = service(server).complete(request);
    EXPECT_EQ(result, (AICompletionResult { " ok ", "gpt-4o", 7 }));
    const Request sent = server.requests().at(0);
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, "/v1/chat/completions");
    EXPECT_EQ(sent.header("Authorization"), "Bearer sk-1");
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    EXPECT_EQ(sent.body, "{\"model\":\"gpt-4o\",\"messages\":[{\"role\":\"system\",\"content\":\"\"},{\"role\":\"user\",\"content\":["
                         "{\"type\":\"text\",\"text\":\"Hi\"},{\"type\":\"image_url\",\"image_url\":{\"url\":\"data:image/png;base64,UE5H\"}},"
                         "{\"type\":\"image_url\",\"image_url\":{\"url\":\"data:image/jpeg;base64,SlBH\"}}]}],\"temperature\":0.67,\"max_tokens\":50}");

    request = completion("gpt-5");
    request.maxTokens = 9;
    service(server).complete(request);
    EXPECT_EQ(server.requests().back().body, "{\"model\":\"gpt-5\",\"messages\":[{\"role\":\"user\",\"content\":\"Hi\"}],\"max_completion_tokens\":9}");

    service(server).complete(completion("Codex-Mini"));
    EXPECT_EQ(server.requests().back().target, "/v1/responses");
    EXPECT_EQ(server.requests().back().body, "{\"model\":\"Codex-Mini\",\"input\":\"Hi\"}");

    request = completion("gpt-4o");
    request.temperature = 3.5;
    service(server).complete(request);
    EXPECT_EQ(bodyOf(server.requests().back()).value("temperature").toDouble(), 2);
}

TEST(OpenAICompatibleService, ReplyChecksInOrder)
{
    struct Case {
        Reply reply;
        QString error;
    };
    const Case cases[] = {
        { Reply::json("{\"error\":{\"message\":\"bad key\"}}", 200), "AI API error: bad key" },
        { Reply::json("{\"error\":{\"message\":\"slow down\"}}", 429), "AI API error: slow down" },
        { Reply::text(502, "<html>bad gateway</html>", "text/html"), "The reply is not JSON" },
        { Reply::json("{}", 404), "AI API error: HTTP 404: Request failed" },
        { Reply::json("[]", 200), "" },
    };
    for (const Case& c : cases) {
        LoopbackHttpServer server([&c](const Request&) { return c.reply; });
        const QString text = thrownText([&] { service(server).complete(completion("gpt-4o")); });
        EXPECT_TRUE(c.error.isEmpty() ? text.isEmpty() : text.startsWith(c.error)) << c.error.toStdString() << " / " << text.toStdString();
    }
    LoopbackHttpServer limited([](const Request&) { return Reply::json("{\"error\":{\"message\":\"Rate limit\"}}", 429); });
    try {
        service(limited).complete(completion("gpt-4o"));
    } catch (const AIExecutionError& error) {
        EXPECT_EQ(error.httpStatus(), 429) << "the status travels with a JSON message";
    }
}

TEST(OpenAICompatibleService, ChatRequestAndReplyReading)
{
    LoopbackHttpServer server([](const Request&) {
        return Reply::json("{\"choices\":[{\"finish_reason\":\"length\",\"message\":{\"content\":null,\"tool_calls\":["
                           "{\"id\":\"c1\",\"function\":{\"name\":\"read\"}},{\"function\":{\"name\":\"lost\"}}]}}]}");
    });
    ChatCompletionRequest request;
    request.model = "gpt-4o";
    request.messages = { { ChatMessageRole::system, "Be brief", std::nullopt, std::nullopt },
                         { ChatMessageRole::assistant, std::nullopt, QList<ToolCall> { { "c0", "list", "{\"p\":1}" } }, std::nullopt },
                         { ChatMessageRole::tool, "files", std::nullopt, QStringLiteral("c0") } };
    request.tools = QList<ToolDefinition> { { "read", "Reads", JsonValue(JsonValue::Object { { "type", JsonValue("object") } }) } };
    request.toolChoice = ToolChoice { ToolChoice::Kind::specific, "read" };
    const ChatCompletionResponse response = service(server).chat(request);
    EXPECT_EQ(response.stopReason, StopReason::toolUse);
    EXPECT_FALSE(response.message.content.has_value());
    ASSERT_TRUE(response.message.toolCalls.has_value());
    EXPECT_EQ(*response.message.toolCalls, (QList<ToolCall> { { "c1", "read", "{}" } }));
    EXPECT_EQ(response.model, "gpt-4o");
    const Request sent = server.requests().at(0);
    EXPECT_EQ(sent.body, "{\"model\":\"gpt-4o\",\"messages\":[{\"role\":\"system\",\"content\":\"Be brief\"},"
                         "{\"role\":\"assistant\",\"tool_calls\":[{\"id\":\"c0\",\"type\":\"function\",\"function\":{\"name\":\"list\",\"arguments\":\"{\\\"p\\\":1}\"}}]},"
                         "{\"role\":\"tool\",\"content\":\"files\",\"tool_call_id\":\"c0\"}],\"temperature\":0.7,"
                         "\"tools\":[{\"type\":\"function\",\"function\":{\"name\":\"read\",\"description\":\"Reads\",\"parameters\":{\"type\":\"object\"}}}],"
                         "\"tool_choice\":{\"type\":\"function\",\"function\":{\"name\":\"read\"}}}");

    server.setHandler([](const Request&) { return Reply::json("{\"choices\":[]}"); });
    request.tools.reset();
    const ChatCompletionResponse empty = service(server).chat(request);
    EXPECT_EQ(empty.stopReason, StopReason::endTurn);
    EXPECT_FALSE(empty.message.toolCalls.has_value());
    EXPECT_FALSE(bodyOf(server.requests().back()).contains("tool_choice"));
}

TEST(OpenAICompatibleService, EndpointFallbacks)
{
    struct Case {
        QByteArray refusal;
        QStringList completePaths;
        QStringList chatPaths;
    };
    const Case cases[] = {
        { "Unsupported parameter: 'temperature'", { "/v1/chat/completions", "/v1/chat/completions" }, { "/v1/chat/completions", "/v1/chat/completions" } },
        { "This is not a chat model", { "/v1/chat/completions", "/v1/completions" }, { "/v1/chat/completions", "/v1/responses" } },
        { "Endpoint NOT SUPPORTED for this model", { "/v1/chat/completions", "/v1/responses" }, { "/v1/chat/completions", "/v1/responses" } },
        { "feature not supported", { "/v1/chat/completions" }, { "/v1/chat/completions" } },
    };
    for (const Case& c : cases) {
        LoopbackHttpServer server([&c](const Request& request) {
            if (request.target == "/v1/chat/completions" && bodyOf(request).contains("temperature"))
                return Reply::json("{\"error\":{\"message\":\"" + c.refusal + "\"}}", 400);
            return Reply::json("{\"choices\":[{\"text\":\" hi \\n\",\"message\":{\"content\":\"hi\"}}],\"output_text\":\"hi\"}");
        });
        (void)thrownText([&] { service(server).complete(completion("gpt-4o")); });
        QStringList paths;
        for (const Request& request : server.requests())
            paths.append(QString::fromUtf8(request.target));
        EXPECT_EQ(paths, c.completePaths) << c.refusal.toStdString();

        LoopbackHttpServer chatServer([&c](const Request& request) {
            if (request.target == "/v1/chat/completions" && bodyOf(request).contains("temperature"))
                return Reply::json("{\"error\":{\"message\":\"" + c.refusal + "\"}}", 400);
            return Reply::json("{\"choices\":[{\"message\":{\"content\":\"hi\"}}],\"output\":[]}");
        });
        ChatCompletionRequest chat;
        chat.model = "gpt-4o";
        chat.messages = { { ChatMessageRole::user, "Hi", std::nullopt, std::nullopt } };
        (void)thrownText([&] { service(chatServer).chat(chat); });
        paths.clear();
        for (const Request& request : chatServer.requests())
            paths.append(QString::fromUtf8(request.target));
        EXPECT_EQ(paths, c.chatPaths) << c.refusal.toStdString();
    }
}

TEST(OpenAICompatibleService, ResponsesChatItemsAndReply)
{
    LoopbackHttpServer server([](const Request&) {
        return Reply::json("{\"status\":\"incomplete\",\"output\":[{\"type\":\"message\",\"content\":[{\"text\":\"Hello\"},{\"text\":\" world\"}]},"
                           "{\"type\":\"function_call\",\"name\":\"read\"}]}");
    });
    ChatCompletionRequest request;
    request.model = "gpt-5-codex";
    request.maxTokens = 100;
    request.messages = { { ChatMessageRole::assistant, QString(), QList<ToolCall> { { "fc_A1", "a", "{}" }, { "tool-A1", "b", "{}" } }, std::nullopt } };
    const ChatCompletionResponse response = service(server).chat(request);
    EXPECT_EQ(response.message.content, QStringLiteral("Hello world"));
    EXPECT_EQ(response.stopReason, StopReason::toolUse);
    ASSERT_EQ(response.message.toolCalls->size(), 1);
    EXPECT_FALSE(response.message.toolCalls->at(0).id.isEmpty());
    EXPECT_EQ(server.requests().at(0).body,
              "{\"model\":\"gpt-5-codex\",\"input\":[{\"type\":\"function_call\",\"id\":\"fc_A1\",\"call_id\":\"fc_A1\",\"name\":\"a\",\"arguments\":\"{}\"},"
              "{\"type\":\"function_call\",\"id\":\"fc_tool-A1\",\"call_id\":\"tool-A1\",\"name\":\"b\",\"arguments\":\"{}\"}],\"max_output_tokens\":100}");
}

TEST(OpenAICompatibleService, ReasoningModels)
{
    for (const char* yes : { "gpt-5", "gpt-5-mini", "GPT-5", "openai/gpt-5", "o1", "o3-mini", "o4-mini", "gpt-5-codex" })
        EXPECT_TRUE(OpenAICompatibleService::isReasoningModel(yes)) << yes;
    for (const char* no : { "gpt-5-chat-latest", "gpt-4o", "gpt-4.1", "omni-moderation-latest", "o", "" })
        EXPECT_FALSE(OpenAICompatibleService::isReasoningModel(no)) << no;
}

TEST(OpenAICompatibleService, ModelListsAndTheLMStudioProbe)
{
    LoopbackHttpServer server([](const Request& request) {
        if (request.target == "/v1/models")
            return Reply::json("{\"data\":[{\"id\":\"o3\"},{\"id\":\"gpt-5\"},{\"id\":\"DALL-E-3\"},{\"id\":\"gpt-4o-mini-tts\"},{\"id\":\"o1\"},{\"x\":1}]}");
        if (request.target == "/api/v1/models")
            return Reply::json("{}", 404);
        return Reply::json("{\"data\":[{\"id\":\"Qwen2-VL-7B\",\"type\":\"vlm\"}]}");
    });
    EXPECT_EQ(service(server).listModels(), (QStringList { "DALL-E-3", "gpt-4o-mini-tts", "gpt-5", "o1", "o3" }));
    EXPECT_EQ(service(server, {}, false, "127.0.0.1").listModels(), (QStringList { "gpt-5", "o1", "o3" }));

    LoopbackHttpServer refused([](const Request&) { return Reply::json("{\"error\":{\"message\":\"bad key\"}}", 401); });
    EXPECT_FALSE(thrownText([&] { service(refused).listModels(); }).isEmpty()) << "a refused listing fails";

    auto cache = std::make_shared<VisionCapabilityCache>();
    const int before = server.requestCount();
    EXPECT_EQ(service(server, cache, false).supportsVision("qwen2-vl-7b"), std::nullopt);
    EXPECT_EQ(server.requestCount(), before);
    EXPECT_EQ(service(server, cache, true).supportsVision("qwen2-vl-7b"), true);
    EXPECT_EQ(server.requestCount(), before + 2);
    EXPECT_EQ(service(server, cache, true).supportsVision("QWEN2-VL-7B"), true);
    EXPECT_EQ(server.requestCount(), before + 2);
}

TEST(AIServiceFactory, HostsKeysAndHeaders)
{
    LoopbackHttpServer server([](const Request&) { return Reply::json("{\"choices\":[{\"message\":{\"content\":\"x\"}}]}"); });
    InMemoryCredentialStore credentials;
    credentials.writeSecret("api_key_1", "secret-1");
    AIServiceEnvironment environment;
    environment.credentials = &credentials;
    environment.connection = testConnection();
    environment.hosts.openAIBaseURL = QString::fromUtf8(server.url("/openai"));
    environment.hosts.openRouterBaseURL = QString::fromUtf8(server.url("/router/api"));

    AIProviderConfig openAI { QUuid::createUuid(), "OpenAI", AIProviderType::openAI, "http://localhost:1", QStringLiteral("api_key_1"), "gpt-4o", true };
    makeAIService(openAI, environment)->complete(completion("gpt-4o"));
    EXPECT_EQ(server.requests().back().target, "/openai/v1/chat/completions");
    EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer secret-1");

    AIProviderConfig router = openAI;
    router.type = AIProviderType::openRouter;
    router.apiKeyRef = QStringLiteral("missing");
    makeAIService(router, environment)->complete(completion("x"));
    EXPECT_EQ(server.requests().back().target, "/router/api/v1/chat/completions");
    EXPECT_FALSE(server.requests().back().hasHeader("Authorization"));
    EXPECT_EQ(server.requests().back().header("X-Title"), "Ferrowisps");
    EXPECT_EQ(server.requests().back().header("HTTP-Referer"), environment.hosts.openRouterReferer.toUtf8());

    // A key written after a client was made is read by the next client.
    credentials.writeSecret("missing", "late");
    makeAIService(router, environment)->complete(completion("x"));
    EXPECT_EQ(server.requests().back().header("Authorization"), "Bearer late");
}
