// An agent turn re-sends the whole conversation: with 100 tool calls and
// their results that is about 225 KB of JSON to write, and a reply of that
// size to read.
#include "ai/openaicompatibleservice.h"

#include <QJsonDocument>

#include <benchmark/benchmark.h>

namespace {

ChatCompletionRequest conversation()
{
    ChatCompletionRequest request;
    request.model = QStringLiteral("gpt-4o");
    request.maxTokens = 4096;
    request.messages.append({ ChatMessageRole::system, QStringLiteral("You are a careful assistant with file tools."), std::nullopt, std::nullopt });
    request.messages.append({ ChatMessageRole::user, QStringLiteral("Summarise every report in ~/Reports."), std::nullopt, std::nullopt });
    const QString result = QString(1900, QLatin1Char('r')) + QStringLiteral(" \"quoted\" é\n");
    for (int i = 0; i < 100; ++i) {
        const QString id = QStringLiteral("call_%1").arg(i);
        request.messages.append({ ChatMessageRole::assistant, std::nullopt,
                                  QList<ToolCall> { { id, QStringLiteral("read_file"), QStringLiteral("{\"path\":\"/home/u/Reports/r%1.txt\"}").arg(i) } },
                                  std::nullopt });
        request.messages.append({ ChatMessageRole::tool, result, std::nullopt, id });
    }
    request.tools = QList<ToolDefinition> { { QStringLiteral("read_file"), QStringLiteral("Reads a file"),
        JsonValue(JsonValue::Object { { "type", JsonValue("object") } }) } };
    return request;
}

void BM_WriteAgentTurn(benchmark::State& state)
{
    const ChatCompletionRequest request = conversation();
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray body = writeJson(OpenAICompatibleService::chatCompletionsBody(request, true, false),
                                          { .layout = JsonLayout::Compact, .sortKeys = false }).value();
        bytes = body.size();
        benchmark::DoNotOptimize(body);
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_WriteAgentTurn)->Unit(benchmark::kMillisecond);

void BM_ReadReplyOfThatSize(benchmark::State& state)
{
    QByteArray reply = "{\"choices\":[{\"finish_reason\":\"tool_calls\",\"message\":{\"content\":\"";
    reply += QByteArray(200000, 'a');
    reply += "\",\"tool_calls\":[";
    for (int i = 0; i < 100; ++i)
        reply += (i ? "," : "") + QByteArray("{\"id\":\"call_") + QByteArray::number(i)
            + "\",\"type\":\"function\",\"function\":{\"name\":\"read_file\",\"arguments\":\"{\\\"path\\\":\\\"/home/u/r.txt\\\"}\"}}";
    reply += "]}}],\"usage\":{\"total_tokens\":51234}}";
    for (auto _ : state) {
        const QJsonObject object = QJsonDocument::fromJson(reply).object();
        ChatCompletionResponse response = OpenAICompatibleService::readChatCompletionsReply(object, QStringLiteral("gpt-4o"));
        benchmark::DoNotOptimize(response);
    }
    state.counters["bytes"] = double(reply.size());
}
BENCHMARK(BM_ReadReplyOfThatSize)->Unit(benchmark::kMillisecond);

} // namespace
