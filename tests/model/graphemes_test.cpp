#include "model/graphemes.h"

#include <gtest/gtest.h>

TEST(Graphemes, CutsAfterWholeCharacters)
{
    const QString accented = QStringLiteral("e\u0301");          // one character, two units
    const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA"); // one character, four units
    struct Case {
        QString text;
        qsizetype count;
        qsizetype end;
    };
    const Case cases[] = {
        {QStringLiteral("abcdef"), 4, 4},
        {QStringLiteral("abc"), 4, 3},                 // fewer characters: the whole text
        {QStringLiteral("abc"), 0, 0},
        {QStringLiteral("a\r\nb"), 2, 3},              // CR LF is one character
        {accented + accented + "x", 2, 4},
        {flag + "x", 1, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(graphemePrefixEnd(c.text, c.count), c.end) << c.text.toStdString() << " " << c.count;
        EXPECT_EQ(firstGraphemes(c.text, c.count), c.text.left(c.end)) << c.text.toStdString();
    }
    EXPECT_EQ(graphemeAdvance(accented + flag + "x", 2, 1), 6);
    EXPECT_EQ(graphemeAdvance(QStringLiteral("ab"), 1, 5), 2);
    EXPECT_EQ(graphemeBoundaries(accented + "a\r\n" + flag), (QList<qsizetype>{0, 2, 3, 5, 9}));
    EXPECT_EQ(graphemeBoundaries(QString()), QList<qsizetype>{0});
    EXPECT_EQ(graphemeBoundaries(QStringLiteral("a\rb\r\n")), (QList<qsizetype>{0, 1, 2, 3, 5})); // ASCII
    const QString mixed = accented + "a\r\n" + flag;
    EXPECT_EQ(graphemeViews(mixed), (QList<QStringView>{QStringView(mixed).sliced(0, 2), u"a", u"\r\n", QStringView(mixed).sliced(5)}));
    EXPECT_TRUE(graphemeViews(QString()).isEmpty());
}
