#pragma once

#include <QString>

#include <cstdint>

// Searches a text with a regular expression that came from outside (a rule
// value filled from a payload, a user's filter) at a bounded cost, so that a
// pathological pattern such as (a+)+$ ends in a definite answer instead of
// holding a worker for minutes.
//
// The syntax is that of QRegularExpression with Unicode properties (PCRE2
// with UTF and UCP): \w, \b, \s and the case rules follow Unicode. The limits
// live in the match context, where a "(*LIMIT_MATCH=...)" inside the pattern
// can lower them but never raise them.
struct BoundedRegexSearch {
    enum class Outcome {
        Match,
        NoMatch,
        InvalidPattern, // the pattern does not compile
        LimitReached,   // gave up: backtracking, depth or memory over the limit
        InvalidSubject, // the text is not valid UTF-16 (an unpaired surrogate)
    };

    // Internal match calls allowed per search; about 10–40 ms of work on this
    // machine for a pattern that backtracks without end.
    static constexpr std::uint32_t defaultMatchLimit = 1'000'000;
    static constexpr std::uint32_t defaultDepthLimit = 100'000;
    static constexpr std::uint32_t defaultHeapLimitKiB = 16 * 1024;

    bool caseInsensitive = false;
    std::uint32_t matchLimit = defaultMatchLimit;

    // Whether `pattern` matches anywhere in `subject`.
    Outcome search(const QString& pattern, const QString& subject) const;
};
