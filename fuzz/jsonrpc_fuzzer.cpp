// Feeds arbitrary request bodies to the MCP JSON-RPC handler: it must never
// crash, answer nothing only for the two known notifications, and otherwise
// answer one JSON object carrying "jsonrpc" "2.0" and exactly one of
// "result" and "error".
#include "mcp/mcpprotocolhandler.h"
#include "mcp/mcptoolrunner.h"
#include "model/jsonwriter.h"

#include <QStringDecoder>

#include <cstdint>
#include <cstdlib>

namespace {

// Answers every call at once, so only the handler is under test.
class EchoRunner final : public MCPToolRunner {
public:
    QList<MCPToolDescriptor> listTools() override
    {
        return {MCPToolDescriptor{QStringLiteral("echo"), QStringLiteral("e"), JsonValue(JsonValue::Object{})}};
    }
    MCPToolResult callTool(const QString& name, const Arguments& arguments) override
    {
        if (name.isEmpty())
            std::abort();  // the handler refuses an empty name first
        return errorToolResult(QStringLiteral("unknown_tool"), name + QString::number(arguments.size()));
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The HTTP layer hands over the body as text, empty when it is not UTF-8.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString body = decoder.decode(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (decoder.hasError())
        body.clear();
    EchoRunner runner;
    const auto reply = MCPProtocolHandler::dispatchJSONRPC(body, runner);
    if (!reply) {
        const auto parsed = parseJson(body.toUtf8());
        const JsonValue* method = parsed ? parsed->member(QStringLiteral("method")) : nullptr;
        if (!method || !MCPProtocolHandler::notificationMethods().contains(method->toString()))
            std::abort();
        return 0;
    }
    const auto answer = parseJson(*reply);
    if (!answer || !answer->isObject())
        std::abort();
    const JsonValue* version = answer->member(QStringLiteral("jsonrpc"));
    if (!version || version->toString() != u"2.0")
        std::abort();
    if (bool(answer->member(QStringLiteral("result"))) == bool(answer->member(QStringLiteral("error"))))
        std::abort();
    return 0;
}
