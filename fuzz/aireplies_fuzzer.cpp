// Replies of AI providers come from servers the user names, local ones
// included. Any status and body give a checked reply or one of the AI errors,
// and a chat-completions reply reads into a response without a crash.
#include "ai/aihttp.h"
#include "ai/openaicompatibleservice.h"
#include "ai/aiexecutionerror.h"

#include <QJsonArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    HttpResponse response;
    response.status = 200 + (data[0] % 4) * 100 + data[1] % 30;
    response.body = QByteArray(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    for (const AIErrorShape shape : {AIErrorShape::messageInErrorObject, AIErrorShape::errorText}) {
        try {
            (void)checkedAIReply(response, shape);
        } catch (const AIReplyFormatError&) {
        } catch (const AIExecutionError&) {
        }
    }
    QJsonObject reply;
    try {
        reply = parsedAIReply(response);
    } catch (const AIReplyFormatError&) {
        return 0;
    }
    try {
        (void)OpenAICompatibleService::readChatCompletionsReply(reply, QStringLiteral("model"));
    } catch (const AIReplyFormatError&) {
    } catch (const AIExecutionError&) {
    }
    (void)OpenAICompatibleService::responsesOutputText(reply);
    for (const QJsonValue& call : reply.value(QStringLiteral("tool_calls")).toArray())
        (void)OpenAICompatibleService::parseChatCompletionsToolCall(call.toObject());
    return 0;
}
