#include "ui/canvas/notemarkdown.h"

#include <gtest/gtest.h>

namespace {

using MdRun = NoteMarkdown::Run;

TEST(NoteMarkdown, LineRewrites)
{
    struct Case {
        const char* line;
        const char* expected;
    };
    const Case cases[] = {
        {"## Title", "**Title**"},
        {"   ###### \tDeep  \t", "**Deep**"},
        {"#    ", ""},
        {"#Word", "#Word"},            // no white space after the marks
        {"    # four blanks", "    # four blanks"},
        {"  - item", "  \u2022  item"},
        {"* star", "\u2022  star"},
        {"-item", "-item"},
        {"plain *text*", "plain *text*"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NoteMarkdown::noteMarkdownLine(QString::fromUtf8(c.line)), QString::fromUtf8(c.expected)) << c.line;
    EXPECT_EQ(NoteMarkdown::noteMarkdownLines(QStringLiteral("# A\n- b\nc")), QStringLiteral("**A**\n\u2022  b\nc"));
}

TEST(NoteMarkdown, InlineRuns)
{
    struct Case {
        const char* text;
        QList<MdRun> runs;
    };
    const Case cases[] = {
        {"a **b** c", {{"a "}, {"b", true}, {" c"}}},
        {"*i* and _j_", {{"i", false, true}, {" and "}, {"j", false, true}}},
        {"***both***", {{"both", true, true}}},
        {"`x * y`", {{"x * y", false, false, true}}},
        {"see [docs](https://e.org) now", {{"see "}, {"docs", false, false, false, QStringLiteral("https://e.org")}, {" now"}}},
        {"snake_case_name", {{"snake_case_name"}}},
        {"2 * 3 * 4", {{"2 * 3 * 4"}}},
        {"**unclosed", {{"**unclosed"}}},
        {"\\*literal\\*", {{"*literal*"}}},
        {"![img](file:///etc/passwd)", {{"!"}, {"img", false, false, false, QStringLiteral("file:///etc/passwd")}}},
        {"<b>html</b>\n  kept", {{"<b>html</b>\n  kept"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NoteMarkdown::parseInline(QString::fromUtf8(c.text)), c.runs) << c.text;
}

TEST(NoteMarkdown, StyledTextCarriesFormatsPerRun)
{
    const QColor ink(38, 31, 13);
    const auto styled = NoteMarkdown::noteAttributedText(QStringLiteral("# Head\nsee [x](u) `c`"), 13, ink);
    EXPECT_EQ(styled.text, QStringLiteral("Head\nsee x c"));
    ASSERT_EQ(styled.formats.size(), 5);
    EXPECT_TRUE(styled.formats[0].format.font().bold());
    EXPECT_EQ(styled.formats[0].format.foreground().color(), ink);
    EXPECT_TRUE(styled.formats[2].format.fontUnderline());
    EXPECT_NE(styled.formats[2].format.foreground().color(), ink);
    EXPECT_EQ(styled.formats[4].format.font().family(), QStringLiteral("DejaVu Sans Mono"));
    // Empty text: an empty result, drawn as nothing.
    EXPECT_TRUE(NoteMarkdown::noteAttributedText(QString(), 13, ink).text.isEmpty());
}

} // namespace
