// The change-set decoder on any JSON: it either refuses or gives a record that
// writes out and reads back equal, field order and all.
#include "builder/flowdraft.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto json = parseJson(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!json)
        return 0;
    const auto delta = FlowDraftDelta::fromJson(*json);
    if (!delta)
        return 0;
    const auto text = writeJson(delta->toJson(), {.sortKeys = false});
    if (!text)
        std::abort();
    const auto again = FlowDraftDelta::fromJson(parseJson(*text).value());
    if (!again || *again != *delta || writeJson(again->toJson(), {.sortKeys = false}) != text)
        std::abort();
    return 0;
}
