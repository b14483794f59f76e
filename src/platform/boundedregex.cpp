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

std::unique_ptr<pcre2_code, CodeDeleter> compile(const QString& pattern, bool caseInsensitive)
{
    uint32_t options = PCRE2_UTF | PCRE2_UCP;
    if (caseInsensitive)
        options |= PCRE2_CASELESS;
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    return std::unique_ptr<pcre2_code, CodeDeleter>(
        pcre2_compile(units(pattern), PCRE2_SIZE(pattern.size()), options, &errorCode, &errorOffset, nullptr));
}

std::unique_ptr<pcre2_match_context, MatchContextDeleter> limitedContext(std::uint32_t matchLimit)
{
    std::unique_ptr<pcre2_match_context, MatchContextDeleter> context(pcre2_match_context_create(nullptr));
    if (context) {
        pcre2_set_match_limit(context.get(), matchLimit);
        pcre2_set_depth_limit(context.get(), BoundedRegexSearch::defaultDepthLimit);
        pcre2_set_heap_limit(context.get(), BoundedRegexSearch::defaultHeapLimitKiB);
    }
    return context;
}

// What a failed pcre2_match means for the caller.
BoundedRegexSearch::Outcome failure(int result)
{
    using Outcome = BoundedRegexSearch::Outcome;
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

} // namespace

BoundedRegexSearch::Outcome BoundedRegexSearch::search(const QString& pattern, const QString& subject) const
{
    const auto code = compile(pattern, caseInsensitive);
    if (!code)
        return Outcome::InvalidPattern;
    const auto context = limitedContext(matchLimit);
    std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(pcre2_match_data_create(1, nullptr));
    if (!context || !data)
        return Outcome::LimitReached; // out of memory: no answer within bounds

    const int result = pcre2_match(code.get(), units(subject), PCRE2_SIZE(subject.size()), 0, 0, data.get(),
                                   context.get());
    return result >= 0 ? Outcome::Match : failure(result);
}

BoundedRegexReplace::Result BoundedRegexReplace::replace(
    const QString& pattern, const QString& subject,
    const std::function<QString(const QStringList& groups)>& replacement) const
{
    const auto code = compile(pattern, false);
    if (!code)
        return {Outcome::InvalidPattern, subject};
    const auto context = limitedContext(matchLimit);
    std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(pcre2_match_data_create_from_pattern(code.get(), nullptr));
    if (!context || !data)
        return {Outcome::LimitReached, subject};

    const PCRE2_SIZE length = PCRE2_SIZE(subject.size());
    QString out;
    PCRE2_SIZE offset = 0;  // where the next search starts
    PCRE2_SIZE copied = 0;  // the subject up to here is in `out`
    bool previousEmpty = false;
    bool replaced = false;
    while (offset <= length) {
        uint32_t options = 0;
        // After an empty match, first look for a non-empty one at the same
        // place; only when there is none move on by one character.
        if (previousEmpty)
            options = PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED;
        const int result = pcre2_match(code.get(), units(subject), length, offset, options, data.get(), context.get());
        if (result < 0) {
            const Outcome reason = failure(result);
            if (reason != Outcome::NoMatch)
                return {reason, subject};
            if (!previousEmpty)
                break;
            previousEmpty = false;
            if (offset >= length)
                break;
            offset += subject.at(qsizetype(offset)).isHighSurrogate() && offset + 1 < length ? 2 : 1;
            continue;
        }
        const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(data.get());
        const PCRE2_SIZE start = vector[0];
        const PCRE2_SIZE end = vector[1];
        QStringList groups;
        groups.reserve(result);
        for (int group = 0; group < result; ++group) {
            const PCRE2_SIZE from = vector[2 * group];
            const PCRE2_SIZE to = vector[2 * group + 1];
            groups.append(from == PCRE2_UNSET ? QString() : subject.mid(qsizetype(from), qsizetype(to - from)));
        }
        out += QStringView(subject).mid(qsizetype(copied), qsizetype(start - copied));
        out += replacement(groups);
        copied = end;
        replaced = true;
        previousEmpty = start == end;
        offset = end;
    }
    if (!replaced)
        return {Outcome::NoMatch, subject};
    out += QStringView(subject).mid(qsizetype(copied));
    return {Outcome::Match, out};
}
