#include "platform/boundedregex.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

#include <memory>

namespace {

struct CodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct MatchContextDeleter {
    void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};

PCRE2_SPTR16 units(const QString& text)
{
    return reinterpret_cast<PCRE2_SPTR16>(text.utf16());
}

} // namespace

BoundedRegexSearch::Outcome BoundedRegexSearch::search(const QString& pattern, const QString& subject) const
{
    uint32_t options = PCRE2_UTF | PCRE2_UCP;
    if (caseInsensitive)
        options |= PCRE2_CASELESS;
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    std::unique_ptr<pcre2_code, CodeDeleter> code(
        pcre2_compile(units(pattern), PCRE2_SIZE(pattern.size()), options, &errorCode, &errorOffset, nullptr));
    if (!code)
        return Outcome::InvalidPattern;

    std::unique_ptr<pcre2_match_context, MatchContextDeleter> context(pcre2_match_context_create(nullptr));
    std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(pcre2_match_data_create(1, nullptr));
    if (!context || !data)
        return Outcome::LimitReached; // out of memory: no answer within bounds
    pcre2_set_match_limit(context.get(), matchLimit);
    pcre2_set_depth_limit(context.get(), defaultDepthLimit);
    pcre2_set_heap_limit(context.get(), defaultHeapLimitKiB);

    const int result = pcre2_match(code.get(), units(subject), PCRE2_SIZE(subject.size()), 0, 0, data.get(),
                                   context.get());
    if (result >= 0)
        return Outcome::Match;
    switch (result) {
    case PCRE2_ERROR_NOMATCH:
    case PCRE2_ERROR_PARTIAL:
        return Outcome::NoMatch;
    case PCRE2_ERROR_MATCHLIMIT:
    case PCRE2_ERROR_DEPTHLIMIT:
    case PCRE2_ERROR_HEAPLIMIT:
    case PCRE2_ERROR_NOMEMORY:
        return Outcome::LimitReached;
    default:
        // The UTF-16 checks (unpaired surrogates) are the remaining errors a
        // compiled pattern can meet.
        return Outcome::InvalidSubject;
    }
}
