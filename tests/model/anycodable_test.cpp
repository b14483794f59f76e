#include "model/anycodable.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using Kind = AnyCodable::Kind;

TEST(AnyCodableTest, DecodesEachKindInOrder)
{
    struct Case {
        const char* json;
        Kind kind;
        const char* description;
    };
    const Case cases[] = {
        {"null", Kind::Null, "<null>"},
        {"true", Kind::Boolean, "true"},           // a boolean is never the integer 1
        {"false", Kind::Boolean, "false"},
        {"1", Kind::Integer, "1"},
        {"-42", Kind::Integer, "-42"},
        {"9223372036854775807", Kind::Integer, "9223372036854775807"}, // no rounding above 2^53
        {"9223372036854775808", Kind::Double, "9.223372036854776e+18"}, // past 64 bits
        {"1.5", Kind::Double, "1.5"},
        // A whole number with a zero fraction or an exponent follows the JSON
        // reader, which keeps it as an integer.
        {"3.0", Kind::Integer, "3"},
        {"1e3", Kind::Integer, "1000"},
        {"2.5e0", Kind::Double, "2.5"},
        {"1e-7", Kind::Double, "1e-07"},
        {"\"hello\"", Kind::String, "hello"},      // text without quotes
        {"[1, \"a\", true, null, 1.5]", Kind::List, "[1, \"a\", true, <null>, 1.5]"},
        {"[]", Kind::List, "[]"},
        {"{\"b\": \"x\", \"a\": [2]}", Kind::Map, "[\"a\": [2], \"b\": \"x\"]"},
        {"{}", Kind::Map, "[:]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const auto decoded = AnyCodable::fromJsonText(c.json);
        ASSERT_TRUE(decoded.has_value()) << decoded.error().description.toStdString();
        EXPECT_EQ(decoded->kind(), c.kind);
        EXPECT_EQ(decoded->description(), QString::fromUtf8(c.description));
    }
}

TEST(AnyCodableTest, RejectsTextThatIsNotOneJsonValue)
{
    for (const char* text : {"", "tru", "1, 2", "[1,", "{\"a\"}"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(AnyCodable::fromJsonText(text).has_value());
    }
    const auto undefined = AnyCodable::fromJson(QJsonValue(QJsonValue::Undefined));
    ASSERT_FALSE(undefined.has_value());
    EXPECT_EQ(undefined.error().description, QStringLiteral("Unsupported type"));
}

TEST(AnyCodableTest, NestedValuesKeepTheirKinds)
{
    const auto decoded = AnyCodable::fromJsonText(R"({"list": [1, 2.5, {"deep": true}]})");
    ASSERT_TRUE(decoded.has_value());
    const auto list = decoded->mapValue()->value(QStringLiteral("list")).listValue();
    ASSERT_TRUE(list.has_value());
    ASSERT_EQ(list->size(), 3);
    EXPECT_EQ(list->at(0).kind(), Kind::Integer);
    EXPECT_EQ(list->at(1).kind(), Kind::Double);
    EXPECT_EQ(list->at(2).mapValue()->value(QStringLiteral("deep")).boolValue(), true);
}

TEST(AnyCodableTest, Equality)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        AnyCodable a;
        AnyCodable b;
        bool equal;
    };
    const Case cases[] = {
        {AnyCodable(), AnyCodable(nullptr), true},
        {true, true, true},
        {true, false, false},
        {1, 1, true},
        {1, 1.0, false},             // an integer never equals a double
        {1.0, 1.0, true},
        {nan, nan, false},           // IEEE: NaN equals nothing
        {true, 1, false},
        {"a", "a", true},
        {"a", "A", false},
        {QStringLiteral("\u00e9"), QStringLiteral("e\u0301"), true}, // canonically equivalent
        {"", AnyCodable(), false},
        {AnyCodable::List{1, 2}, AnyCodable::List{1, 2}, false}, // containers are never equal
        {AnyCodable::Map{{"a", 1}}, AnyCodable::Map{{"a", 1}}, false},
        {AnyCodable::List{}, AnyCodable::List{}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a.description().toStdString() + " vs " + c.b.description().toStdString());
        EXPECT_EQ(configEquals(c.a, c.b), c.equal);
        EXPECT_EQ(configEquals(c.b, c.a), c.equal);
    }
}

TEST(AnyCodableTest, StructuralEqualityLooksIntoContainers)
{
    const AnyCodable a = AnyCodable::Map{{"x", AnyCodable::List{1, "t", 2.5}}};
    const AnyCodable same = AnyCodable::Map{{"x", AnyCodable::List{1, "t", 2.5}}};
    const AnyCodable other = AnyCodable::Map{{"x", AnyCodable::List{1.0, "t", 2.5}}};
    EXPECT_EQ(a, same);
    EXPECT_NE(a, other);
    EXPECT_FALSE(configEquals(a, same)) << "the edit rule still counts containers as changed";
    const AnyCodable nan(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(nan, nan) << "every value equals itself";
    EXPECT_EQ(AnyCodable(AnyCodable::List{nan}), AnyCodable(AnyCodable::List{nan}));
}

TEST(AnyCodableTest, NumericViews)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        AnyCodable value;
        std::optional<double> asDouble;
        std::optional<qint64> asInt;
    };
    const Case cases[] = {
        {3, 3.0, 3},
        {2.9, 2.9, 2},
        {-2.9, -2.9, -2},               // truncated toward zero
        {true, std::nullopt, std::nullopt},
        {"3", std::nullopt, std::nullopt},
        {AnyCodable(), std::nullopt, std::nullopt},
        {inf, inf, std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt, std::nullopt},
        {9223372036854775808.0, 9223372036854775808.0, std::nullopt},  // 2^63 is out of range
        {-9223372036854775808.0, -9223372036854775808.0, std::numeric_limits<qint64>::min()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.description().toStdString());
        const auto d = c.value.doubleValue();
        if (c.asDouble && std::isnan(*c.asDouble))
            EXPECT_TRUE(d && std::isnan(*d));
        else if (c.value.kind() != Kind::Double || !std::isnan(*c.value.doubleValue()))
            EXPECT_EQ(d, c.asDouble);
        EXPECT_EQ(c.value.intValue(), c.asInt);
    }
}

TEST(AnyCodableTest, EncodesToJsonAndBack)
{
    const AnyCodable value = AnyCodable::Map{
        {"n", AnyCodable()}, {"b", false}, {"i", Q_INT64_C(9007199254740993)}, {"d", 0.5},
        {"s", "text"}, {"l", AnyCodable::List{1, AnyCodable::List{"x"}}},
    };
    EXPECT_EQ(value.jsonText(), QByteArray(R"({"b":false,"d":0.5,"i":9007199254740993,"l":[1,["x"]],"n":null,"s":"text"})"));
    const auto back = AnyCodable::fromJsonText(value.jsonText());
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, value) << back->description().toStdString();
    const auto viaQt = AnyCodable::fromJson(value.toQJsonValue());
    ASSERT_TRUE(viaQt.has_value());
    EXPECT_EQ(*viaQt, value);
}

// Half a surrogate pair escaped alone has no UTF-8 form; both readers take it
// as U+FFFD, so a value read from text writes back and reads the same.
TEST(AnyCodableTest, LoneSurrogateEscapesReadAsReplacementCharacters)
{
    const QByteArray text = R"({"k\udee9": ["a\ud800", "\ud83d\ude00"]})";
    const QString replacement(QChar::ReplacementCharacter);
    const AnyCodable expected = AnyCodable::Map{
        {"k" + replacement, AnyCodable::List{"a" + replacement, QString::fromUtf8("\xF0\x9F\x98\x80")}}};
    const auto viaText = AnyCodable::fromJsonText(text);
    const auto viaQt = AnyCodable::fromJson(QJsonValue(QJsonDocument::fromJson(text).object()));
    for (const auto& read : {viaText, viaQt}) {
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(*read, expected) << read->description().toStdString();
        const auto again = AnyCodable::fromJsonText(read->jsonText());
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(*again, *read);
    }
}

TEST(AnyCodableTest, ValuesJsonCannotCarryEncodeAsNull)
{
    const QDateTime date = QDateTime::fromSecsSinceEpoch(0, Qt::UTC);
    const AnyCodable held = AnyCodable::fromVariant(date);
    EXPECT_EQ(held.kind(), Kind::Other);
    EXPECT_EQ(held.otherValue(), QVariant(date));
    EXPECT_FALSE(configEquals(held, held)); // to the edit rule an opaque value equals nothing
    EXPECT_EQ(held, held);
    for (const AnyCodable& value : {held, AnyCodable(std::numeric_limits<double>::quiet_NaN()),
                                    AnyCodable(-std::numeric_limits<double>::infinity())}) {
        SCOPED_TRACE(value.description().toStdString());
        EXPECT_EQ(value.jsonText(), QByteArray("null"));
        const auto back = AnyCodable::fromJsonText(value.jsonText());
        ASSERT_TRUE(back.has_value());
        EXPECT_TRUE(back->isNull());
    }
    // Inside a container the rest of the value survives.
    const AnyCodable list = AnyCodable::List{1, held, std::numeric_limits<double>::infinity()};
    EXPECT_EQ(list.jsonText(), QByteArray("[1,null,null]"));
}

TEST(AnyCodableTest, FromVariantMapsQtKinds)
{
    struct Case {
        QVariant variant;
        Kind kind;
    };
    const Case cases[] = {
        {QVariant(), Kind::Null},
        {QVariant::fromValue(nullptr), Kind::Null},
        {QVariant(true), Kind::Boolean},
        {QVariant(7), Kind::Integer},
        {QVariant(7u), Kind::Integer},
        {QVariant(Q_UINT64_C(18446744073709551615)), Kind::Double},
        {QVariant(2.5f), Kind::Double},
        {QVariant(QStringLiteral("x")), Kind::String},
        {QVariant(QStringList{"a"}), Kind::List},
        {QVariant(QVariantList{1, "a"}), Kind::List},
        {QVariant(QVariantMap{{"k", 1}}), Kind::Map},
        {QVariant(QByteArray("raw")), Kind::Other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variant.typeName() ? c.variant.typeName() : "invalid");
        EXPECT_EQ(AnyCodable::fromVariant(c.variant).kind(), c.kind);
    }
}

TEST(AnyCodableTest, DescriptionOfDoubles)
{
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {2, "2.0"}, {-0.5, "-0.5"}, {0.1, "0.1"}, {1e15, "1000000000000000.0"}, {1e16, "1e+16"},
        {0.0001, "0.0001"}, {0.00001, "1e-05"}, {0, "0.0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AnyCodable(c.value).description(), QString::fromLatin1(c.text));
    EXPECT_EQ(AnyCodable(AnyCodable::List{"a", "b"}).description(), QStringLiteral("[\"a\", \"b\"]"));
}

} // namespace
