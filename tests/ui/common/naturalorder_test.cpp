#include "ui/common/naturalorder.h"

#include <gtest/gtest.h>

namespace {

int sign(int value)
{
    return (value > 0) - (value < 0);
}

TEST(NaturalOrder, DigitsReadAsNumbersAndLetterCaseIgnored)
{
    struct Case {
        const char* a;
        const char* b;
        int order;  // of a against b
    };
    const Case cases[] = {
        {"Flow 2", "Flow 10", -1},
        {"flow 2", "Flow 10", -1},
        {"Flow 10", "flow 2", 1},
        {"Report", "report", 0},
        {"item 09", "item 10", -1},
        {"item 007", "item 7", 0},
        {"v1.10", "v1.9", 1},
        {"Alpha", "alpha 2", -1},
        {"2 flows", "Flow", -1},
        {"", "a", -1},
        {"B", "a", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(sign(naturalCompare(QString::fromUtf8(c.a), QString::fromUtf8(c.b))), c.order);
        EXPECT_EQ(sign(naturalCompare(QString::fromUtf8(c.b), QString::fromUtf8(c.a))), -c.order) << "symmetric";
    }
    EXPECT_NE(naturalCompare(QString::fromUtf8("caf\u00e9"), QStringLiteral("cafe")), 0) << "accents are kept";
}

}  // namespace
