// A model's reply is outside text: whatever it holds, the parser gives one
// result, and a proposal it accepts encodes to records that decode equal.
#include "builder/draftparser.h"
#include "builder/flowdraft.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString reply = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const DraftParser::Parsed parsed = DraftParser::parse(reply);
    if (const auto* build = std::get_if<DraftParser::Build>(&parsed)) {
        const auto text = writeJson(build->draft.toJson());
        if (!text || FlowDraft::fromJson(parseJson(*text).value()) != build->draft)
            std::abort();
    } else if (const auto* delta = std::get_if<DraftParser::BuildDelta>(&parsed)) {
        if (delta->delta.ops.isEmpty())
            std::abort();
        const auto text = writeJson(delta->delta.toJson());
        if (!text || FlowDraftDelta::fromJson(parseJson(*text).value()) != delta->delta)
            std::abort();
    } else if (const auto* ask = std::get_if<DraftParser::Ask>(&parsed)) {
        if (ask->message.isEmpty() || ask->quickReplies.size() > 3)
            std::abort();
    }
    return 0;
}
