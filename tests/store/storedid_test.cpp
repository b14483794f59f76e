#include "store/sqlstatement.h"

#include <gtest/gtest.h>

namespace {

TEST(StoredIdTest, OnlyCanonicalTextInEitherCaseIsAnId)
{
    const QUuid id = QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00CF4FC964FF"));
    struct Case {
        const char* text;
        bool parses;
    };
    const Case cases[] = {
        {"6F9619FF-8B86-D011-B42D-00CF4FC964FF", true},
        {"6f9619ff-8b86-d011-b42d-00cf4fc964ff", true},
        {"6f9619FF-8b86-D011-b42d-00CF4FC964ff", true},
        {"{6F9619FF-8B86-D011-B42D-00CF4FC964FF}", false},
        {"6F9619FF8B86-D011-B42D-00CF4FC964FF-", false},
        {"6F9619FF-8B86-D011-B42D-00CF4FC964F", false},
        {"6F9619FF-8B86-D011-B42D-00CF4FC964FG", false},
        {" F9619FF-8B86-D011-B42D-00CF4FC964FF", false},
        {"00000000-0000-0000-0000-000000000000", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto fromBytes = parseStoredId(QByteArrayView(c.text));
        const auto fromText = parseStoredId(QString::fromUtf8(c.text));
        EXPECT_EQ(fromBytes, fromText);
        if (c.parses)
            EXPECT_EQ(fromBytes, id);
        else
            EXPECT_EQ(fromBytes, std::nullopt);
    }
    // Text with characters beyond Latin-1 never parses.
    EXPECT_EQ(parseStoredId(QStringLiteral("6F9619FF-8B86-D011-B42D-00CF4FC964F\u0966")), std::nullopt);
}

} // namespace
