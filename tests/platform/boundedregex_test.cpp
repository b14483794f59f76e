#include "platform/boundedregex.h"

#include <QRegularExpression>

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

// Global replacement keeps QRegularExpression's answers (empty matches,
// surrogate pairs, groups that took no part) and fails within its bounds.
TEST(BoundedRegexReplace, MatchesLikeGlobalMatch)
{
    const QString runaway = QString(5000, u'a') + u'!';
    struct Case {
        const char* name;
        QString pattern;
        QString subject;
    };
    const Case cases[] = {
        { "plain words", "(\\w+) (\\w+)", "hello big world" },
        { "empty matches between characters", "x*", "abc" },
        { "empty and non-empty at one place", "a*", "baaac" },
        { "a surrogate pair is one character", "", QString::fromUtf8("a\U0001F600b") },
        { "a group in the middle takes no part", "(a)|(b)(c)?", "abc" },
        { "anchors", "^|$", "name" },
        { "nothing found", "z", "name" },
        { "Unicode letters", "\\w+", QString::fromUtf8("D\u00e9j\u00e0 Vu") },
    };
    const auto mark = [](const QStringList& groups) { return QLatin1Char('<') + groups.join(u'|') + QLatin1Char('>'); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRegularExpression expression(c.pattern, QRegularExpression::UseUnicodePropertiesOption);
        QString expected;
        qsizetype last = 0;
        bool any = false;
        auto matches = expression.globalMatch(c.subject);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            expected += QStringView(c.subject).mid(last, match.capturedStart() - last);
            expected += mark(match.capturedTexts());
            last = match.capturedEnd();
            any = true;
        }
        expected += QStringView(c.subject).mid(last);
        const BoundedRegexReplace::Result result = BoundedRegexReplace{}.replace(c.pattern, c.subject, mark);
        EXPECT_EQ(result.text, expected);
        EXPECT_EQ(result.outcome, any ? Outcome::Match : Outcome::NoMatch);
    }

    const auto unchanged = [](const QStringList& groups) { return groups.first(); };
    EXPECT_EQ(BoundedRegexReplace{}.replace("(", "a(b", unchanged).outcome, Outcome::InvalidPattern);
    const BoundedRegexReplace::Result stalled = BoundedRegexReplace{}.replace("^(a+)+$", runaway, unchanged);
    EXPECT_EQ(stalled.outcome, Outcome::LimitReached);
    EXPECT_EQ(stalled.text, runaway);
}

} // namespace
