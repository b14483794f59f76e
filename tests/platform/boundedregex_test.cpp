#include "platform/boundedregex.h"

#include <gtest/gtest.h>

namespace {

using Outcome = BoundedRegexSearch::Outcome;

TEST(BoundedRegexSearch, Outcomes)
{
    const QString runaway = QString(5000, u'a') + u'!';
    struct Case {
        const char* name;
        QString pattern;
        QString subject;
        bool caseInsensitive;
        Outcome expected;
    };
    const Case cases[] = {
        { "found anywhere", "\\d+", "order 42", false, Outcome::Match },
        { "not found", "^\\d+$", "order 42", false, Outcome::NoMatch },
        { "case folded", "ORDER", "order", true, Outcome::Match },
        { "case kept", "ORDER", "order", false, Outcome::NoMatch },
        { "Unicode word characters", "^\\w+$", QString::fromUtf8("na\u00efve"), false, Outcome::Match },
        { "does not compile", "(", "(", false, Outcome::InvalidPattern },
        { "backtracking without end", "^(a+)+$", runaway, false, Outcome::LimitReached },
        { "the pattern cannot raise its own limit", "(*LIMIT_MATCH=4000000000)^(a+)+$", runaway, false,
          Outcome::LimitReached },
        { "nor its depth", "(*LIMIT_DEPTH=4000000000)^(a+)+$", runaway, false, Outcome::LimitReached },
        { "an unpaired surrogate in the text", "a", QString(QChar(0xD800)) + u'a', false, Outcome::InvalidSubject },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoundedRegexSearch search;
        search.caseInsensitive = c.caseInsensitive;
        EXPECT_EQ(search.search(c.pattern, c.subject), c.expected);
    }
}

} // namespace
