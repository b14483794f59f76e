#pragma once

#include <QString>

#include <QStringList>

#include <cstdint>
#include <functional>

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

// Replaces every match of a pattern from outside (a rename step's regular
// expression) in a text, left to right, at the same bounded cost per search
// as BoundedRegexSearch. Matches follow QRegularExpression's global matching:
// after an empty match the next one may not be empty at the same place.
struct BoundedRegexReplace {
    using Outcome = BoundedRegexSearch::Outcome;

    struct Result {
        Outcome outcome = Outcome::NoMatch; // Match when at least one match was replaced
        QString text;                       // the replaced text; the subject itself unless Match
    };

    std::uint32_t matchLimit = BoundedRegexSearch::defaultMatchLimit;

    // `replacement` gets the match's groups: the whole match first, then each
    // group up to the last one that took part (a group that took no part in
    // between is empty text).
    Result replace(const QString& pattern, const QString& subject,
                   const std::function<QString(const QStringList& groups)>& replacement) const;
};
