// Feeds arbitrary bytes to every reader of outside payload text: JSON text
// (also fenced model output), the stored JSON form, placeholders and paths,
// and writes back whatever was read.
#include "model/payload.h"
#include "model/templateresolver.h"
#include "model/whilecondition.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);

    const PayloadValue parsed = PayloadValue::parsingJSON(text);
    (void)parsed.stringValue();
    (void)parsed.logText();
    (void)parsed.doubleValue();
    if (auto encoded = parsed.encodedJson()) {
        auto reread = parseJson(*encoded);
        if (!reread)
            __builtin_trap(); // whatever is written must read back, unchanged
        const auto again = PayloadValue::fromJson(*reread);
        if (!again || !(*again == parsed))
            __builtin_trap();
    }

    if (auto payload = Payload::fromEncodedJson(bytes)) {
        (void)payload->jsonText();
        const auto written = payload->encodedJson();
        if (written) {
            const auto again = Payload::fromEncodedJson(*written);
            if (!again || !(again->data == payload->data))
                __builtin_trap(); // the stored form reads back unchanged
        }
        (void)resolveTemplate(text, *payload);
        (void)payload->valueAtPath(text);
    }

    Payload sample{{"a", parsed}, {"payload", PayloadValue::string(text)}};
    (void)resolveTemplate(text, sample);
    (void)sample.valueAtPath(text);
    const WhileCondition condition{text, text, WhileConditionMode::until, 1};
    (void)condition.evaluateWhileCondition(sample);
    for (const char* accessor : {"length", "uppercase", "reversed", "lines", "words", "keys", "first"})
        (void)parsed.applyingAccessor(QString::fromLatin1(accessor));
    return 0;
}
