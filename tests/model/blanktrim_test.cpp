#include "model/blanktrim.h"

#include <gtest/gtest.h>

TEST(BlankTrim, TrimsBlanksAndTabsButKeepsLineBreaks)
{
    const QString nbsp(QChar(0x00A0));
    struct Case {
        QString text;
        QString blanks;
        QString separators;
    };
    const Case cases[] = {
        {QStringLiteral(" \t a b \t "), QStringLiteral("a b"), QStringLiteral("a b")},
        {QStringLiteral("\n x \n"), QStringLiteral("\n x \n"), QStringLiteral("\n x \n")},
        {nbsp + QStringLiteral(" 3 ") + nbsp, nbsp + QStringLiteral(" 3 ") + nbsp, QStringLiteral("3")},
        {QStringLiteral(" \t "), QString(), QString()},
        {QString(), QString(), QString()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(trimmedBlanks(c.text), c.blanks) << c.text.toStdString();
        EXPECT_EQ(trimmedSpaceSeparators(c.text), c.separators) << c.text.toStdString();
    }
}
