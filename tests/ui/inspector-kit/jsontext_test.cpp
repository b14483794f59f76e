#include "ui/inspector-kit/jsontext.h"
#include "ui/inspector-kit/printers.h"

#include <gtest/gtest.h>

TEST(ValidateJSON, ObjectsAndArraysOnlyWithThePositionOfAFault)
{
    struct Case {
        QString text;
        std::optional<QString> message;
    };
    const Case cases[] = {
        {"", std::nullopt},
        {"  \n\t ", std::nullopt},
        {"[1, 2]", std::nullopt},
        {"{\"a\": {\"b\": [true, null]}}", std::nullopt},
        // The parser refuses a bare value at its first character.
        {"42", "Invalid JSON around line 1, column 1."},
        {"\"text\"", "Invalid JSON around line 1, column 1."},
        {"true", "Invalid JSON around line 1, column 1."},
        {"null", "Invalid JSON around line 1, column 1."},
        // Counted in the text as typed: line 3, after "  x".
        {"{\n  \"a\": 1,\n  x\n}", "Invalid JSON around line 3, column 3."},
        // Characters, not UTF-8 bytes: "é" is one column.
        {"{\"é\": 1,,}", "Invalid JSON around line 1, column 9."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(validateJSON(c.text), c.message);
    }
    EXPECT_EQ(validateJSON(QString("{\"a\": \"") + QChar(0xD800) + "\"}"), QString("Invalid text encoding"));
}

namespace {

// The role painted at each position once later rules override earlier ones,
// as one letter per character: s string, k key, n number, l literal,
// b bracket, . nothing.
QString paint(const QString& text)
{
    QString painted(text.size(), '.');
    const char letters[] = {'s', 'k', 'n', 'l', 'b'};
    for (const JSONColourRange& range : jsonColourRanges(text))
        for (qsizetype i = range.start; i < range.start + range.length; ++i)
            painted[i] = QLatin1Char(letters[int(range.role)]);
    return painted;
}

}  // namespace

TEST(JSONColourRanges, TheFiveRulesInOrder)
{
    struct Case {
        const char* text;
        const char* painted;
    };
    const Case cases[] = {
        // The quoted key, the blank and the colon take the key colour.
        {R"({"a" : 1})", "bkkkkk.nb"},
        // Inside a string later rules win: the number, true and the braces.
        {R"(["x 12 true {} y"])", "bsssnnsllllsbbsssb"},
        // No blanks, a negative fraction with an exponent, and the end of the text.
        {"[1,-2.5e+3]", "bn.nnnnnnnb"},
        {"\n7", ".n"},
        {" 7", ".n"},
        // A digit after a letter or "(" stays plain.
        {"a1 (2)", "......"},
        // An escaped quote keeps the string whole.
        {R"(["a\"b"])", "bssssssb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(paint(QString::fromUtf8(c.text)), QString::fromUtf8(c.painted));
    }
}
