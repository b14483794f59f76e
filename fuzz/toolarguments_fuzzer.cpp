// A model's tool-call arguments are free text. Reading them either yields a
// map or fails with the one refusal that quotes the text as received; a text
// that is a JSON object already is read unchanged; and the log preview of
// any text stays within its length.
#include "agent/agentexecutor.h"
#include "agent/agenttext.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const ToolArguments arguments = parseToolArguments(text);
        const auto direct = AnyCodable::fromJsonText(text.toUtf8());
        if (direct && direct->kind() == AnyCodable::Kind::Map && !(*direct->mapValue() == arguments))
            __builtin_trap();
    } catch (const AgentToolError& error) {
        if (error.errorCase() != AgentToolError::Case::invalidArguments
            || error.text() != QStringLiteral("Could not parse arguments JSON: ") + text)
            __builtin_trap();
    }
    if (graphemeCount(AgentExecutor::toolArgumentsPreview(text)) > 153)
        __builtin_trap();
    return 0;
}
