#include "store/viewers/filelogstore.h"

#include <gtest/gtest.h>

namespace {

using C = FileLogStore::Colors;

struct FileLogStoreTest : ::testing::Test {
    FileLogStore store;
    QUuid node = QUuid::createUuid();

    void setLines(const QStringList& lines) { store.entries.insert(node, {lines, QStringLiteral("/var/log/app/server.log")}); }
};

}  // namespace

TEST_F(FileLogStoreTest, NeverRunAndMissingFileBothWait)
{
    const StyledText never = store.displayText(node, 11);
    EXPECT_EQ(never.plainText(), QStringLiteral("  Waiting for log data..."));
    ASSERT_EQ(never.runs.size(), 1);
    EXPECT_EQ(never.runs[0].color, C::waiting());
    EXPECT_FALSE(store.text(node).has_value());
    EXPECT_FALSE(store.fileName(node).has_value());

    setLines({});
    EXPECT_EQ(store.displayText(node, 11).plainText(), QStringLiteral("  Waiting for log data..."));
    EXPECT_EQ(store.text(node), QStringLiteral(""));
    EXPECT_EQ(store.fileName(node), QStringLiteral("server.log"));
}

TEST_F(FileLogStoreTest, LineNumbersWidenWithTheLineCount)
{
    QStringList nine;
    for (int i = 1; i <= 9; ++i)
        nine << QStringLiteral("line %1").arg(i);
    setLines(nine);
    QString text = store.displayText(node, 12).plainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral(" 1 \u2502 line 1\n 2 \u2502 line 2")));
    EXPECT_TRUE(text.endsWith(QStringLiteral(" 9 \u2502 line 9")));  // no break after the last line

    setLines(nine + QStringList{QStringLiteral("line 10")});
    text = store.displayText(node, 12).plainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("  1 \u2502 line 1\n")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("\n 10 \u2502 line 10")));
    EXPECT_EQ(store.text(node)->count(u'\n'), 9);
}

TEST_F(FileLogStoreTest, JsonLinesAreCompactedSortedAndColoured)
{
    setLines({QStringLiteral("  {\"b\": 1, \"a\": \"x\", \"c\": [true, null, -2.5e3]}  ")});
    const StyledText styled = store.displayText(node, 10);
    EXPECT_EQ(styled.plainText(), QStringLiteral(" 1 \u2502 {\"a\":\"x\",\"b\":1,\"c\":[true,null,-2500]}"));
    const QList<StyledRun> expected = {
        {QStringLiteral(" 1 "), C::lineNumber()},
        {QStringLiteral("\u2502 "), C::separator()},
        {QStringLiteral("{"), C::punctuation()},
        {QStringLiteral("\"a\""), C::key()},
        {QStringLiteral(":"), C::punctuation()},
        {QStringLiteral("\"x\""), C::string()},
        {QStringLiteral(","), C::punctuation()},
        {QStringLiteral("\"b\""), C::key()},
        {QStringLiteral(":"), C::punctuation()},
        {QStringLiteral("1"), C::number()},
        {QStringLiteral(","), C::punctuation()},
        {QStringLiteral("\"c\""), C::key()},
        {QStringLiteral(":["), C::punctuation()},
        {QStringLiteral("true"), C::boolean()},
        {QStringLiteral(","), C::punctuation()},
        {QStringLiteral("null"), C::null()},
        {QStringLiteral(","), C::punctuation()},
        {QStringLiteral("-2500"), C::number()},
        {QStringLiteral("]}"), C::punctuation()},
    };
    EXPECT_EQ(styled.runs, expected);
    EXPECT_EQ(styled.lineHeight, 15);  // ceil(10 * 1.45)
}

TEST_F(FileLogStoreTest, TextThatIsNotJsonKeepsItsBlanks)
{
    setLines({QStringLiteral("{not json"), QStringLiteral("   indented")});
    const StyledText styled = store.displayText(node, 10);
    EXPECT_EQ(styled.plainText(), QStringLiteral(" 1 \u2502 {not json\n 2 \u2502    indented"));
    EXPECT_TRUE(std::any_of(styled.runs.cbegin(), styled.runs.cend(), [](const StyledRun& run) {
        return run.text == QStringLiteral("{not json") && run.color == C::plainLine();
    }));
}

TEST(ColoredJson, UnterminatedStringsAndLooseWords)
{
    QList<StyledRun> runs;
    appendColoredJson(QStringLiteral("\"a\\\"b\" : tx \"open"), runs);
    const QList<StyledRun> expected = {
        {QStringLiteral("\"a\\\"b\""), C::key()},  // an escaped quote does not end the string
        {QStringLiteral(" "), std::nullopt},
        {QStringLiteral(":"), C::punctuation()},
        {QStringLiteral(" tx "), std::nullopt},
        {QStringLiteral("\"open"), C::string()},
    };
    EXPECT_EQ(runs, expected);
}
