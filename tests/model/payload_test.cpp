#include "model/payload.h"
#include "support/payloadobject.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

namespace {

using PV = PayloadValue;

TEST(Payload, Merging)
{
    const Payload a{{"x", PV::number(1)}, {"y", PV::string("a")}};
    const Payload b{{"y", PV::string("b")}, {"z", PV::null()}};
    EXPECT_EQ(a.merging(b), (Payload{{"x", PV::number(1)}, {"y", PV::string("b")}, {"z", PV::null()}}));
    EXPECT_EQ(a.merging(a), a);
    EXPECT_EQ(a.merging(Payload{}), a);
    EXPECT_EQ(a.data.size(), 2); // operands unchanged
}

TEST(Payload, PathLookup)
{
    const PV items = PV::array({obj({{"name", PV::string("first")}}), PV::string("second"), PV::number(3)});
    const Payload p{{"items", items},
                    {"user", obj({{"name", PV::string("Ada")}})},
                    {"m", obj({{"length", PV::string("member")}, {"keys", PV::number(7)}, {"a", PV::number(1)}})},
                    {"count", PV::string("entry named count")},
                    {"text", PV::string("hello")},
                    {"dotted.key", PV::number(1)}};
    struct Case { const char* path; std::optional<PV> result; };
    const Case cases[] = {
        {"items.0", obj({{"name", PV::string("first")}})},
        {"items.0.name", PV::string("first")},
        {"items.3", std::nullopt},
        {"items.-1", std::nullopt},
        {"items.+1", PV::string("second")},
        {"items.-0", obj({{"name", PV::string("first")}})},
        {"items.01", PV::string("second")},
        {"items.99999999999999999999", std::nullopt}, // beyond 64 bits: no index, no accessor
        {"items.1 ", std::nullopt},
        {"items.count", PV::number(3)},
        {"items.count.x", std::nullopt},
        {"items.first.name", std::nullopt},
        {"items.last", PV::number(3)},
        {"user.name.uppercase", PV::string("ADA")},
        {"text.name", std::nullopt},
        {"text.length", PV::number(5)},
        {"missing", std::nullopt},
        {"missing.count", std::nullopt},
        {"", std::nullopt},
        {"...", std::nullopt},
        {".text.", PV::string("hello")},
        {"items..0..name", PV::string("first")},
        {"m.length", PV::string("member")},  // a member shadows an accessor
        {"m.keys", PV::number(7)},
        {"m.count", PV::number(3)},
        {"count", PV::string("entry named count")},
        {"dotted.key", std::nullopt},        // paths split on "."
        {"user.nope", std::nullopt},
        {"user.nope.deeper", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(p.valueAtPath(QString::fromUtf8(c.path)), c.result) << c.path;
}

TEST(Payload, DisplayAndEvaluationEntries)
{
    const Payload p{{"b", PV::string("Bearer 1234567890")}, {"_timer_x", PV::number(1)}, {"_eval.result", PV::boolean(true)},
                    {"a", PV::number(2)}, {"_other", PV::null()}, {"B", PV::number(0)}};
    using Entries = QList<QPair<QString, QString>>;
    EXPECT_EQ(p.displayEntries(),
              (Entries{{"B", "0"}, {"_other", "null"}, {"a", "2"}, {"b", "Bearer ********"}}));
    EXPECT_EQ(p.evaluationEntries(), (Entries{{"_eval.result", "true"}}));
    EXPECT_TRUE(Payload{}.displayEntries().isEmpty());
}

TEST(Payload, KeyValueLines)
{
    const Payload p{{"a", PV::number(3)}, {"tok", PV::string("Bearer 1234567890")}, {"_i", PV::array({PV::null()})}};
    EXPECT_EQ(p.keyValueLines(), (QStringList{"_i: [null]", "a: 3", "tok: Bearer ********"}));
    EXPECT_TRUE(Payload{}.keyValueLines().isEmpty());
}

TEST(Payload, JsonText)
{
    const Payload p{{"n", PV::number(3)},
                    {"f", PV::file("/tmp/a.txt")},
                    {"blob", PV::blobRef("/b/x.blob", 123)},
                    {"_eval.result", PV::boolean(true)},
                    {"obj", obj({{"k10", PV::null()}, {"K2", PV::array({PV::number(2.5), PV::string("s")})}})}};
    const QString expected = "{\n"
                             "  \"_eval.result\" : true,\n"
                             "  \"blob\" : \"\\/b\\/x.blob\",\n"
                             "  \"f\" : \"\\/tmp\\/a.txt\",\n"
                             "  \"n\" : 3,\n"
                             "  \"obj\" : {\n"
                             "    \"K2\" : [\n"
                             "      2.5,\n"
                             "      \"s\"\n"
                             "    ],\n"
                             "    \"k10\" : null\n"
                             "  }\n"
                             "}";
    EXPECT_EQ(p.jsonText(), expected);
    EXPECT_EQ(Payload{}.jsonText(), QString("{}"));

    // Not writable as JSON: the key-value lines joined by ", ".
    const Payload bad{{"a", PV::number(std::numeric_limits<double>::infinity())}, {"b", PV::string("x")}};
    EXPECT_EQ(bad.jsonText(), QString("a: inf, b: x"));
}

TEST(Payload, JsonFormRoundTripsAndFailsAsAWhole)
{
    const Payload p{{"a", PV::number(3)}, {"l", PV::array({PV::string("x"), PV::null()})}};
    const QByteArray text = p.encodedJson().value();
    EXPECT_EQ(text, QByteArray(R"({"a":{"type":"number","value":3},"l":{"type":"array","value":[{"type":"string","value":"x"},{"type":"null"}]}})"));
    EXPECT_EQ(Payload::fromEncodedJson(text).value(), p);
    EXPECT_FALSE(Payload::fromEncodedJson(R"({"a":{"type":"number","value":3},"b":{"type":"string"}})"));
    EXPECT_FALSE(Payload::fromEncodedJson("[]"));
    EXPECT_FALSE(Payload::fromEncodedJson("{\"a\":"));
}

class Spill : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString folder() const { return dir.filePath("runs/r1"); } // missing intermediate folders
    // A string value whose encoded JSON form is exactly `bytes` long.
    static PV stringOfEncodedSize(qsizetype bytes)
    {
        const qsizetype overhead = QByteArray(R"({"type":"string","value":""})").size();
        return PV::string(QString(bytes - overhead, u'x'));
    }
};

TEST_F(Spill, ThresholdIsInclusive)
{
    const PV atLimit = stringOfEncodedSize(65536);
    ASSERT_EQ(atLimit.encodedJson()->size(), 65536);
    EXPECT_EQ(PV::spilled(atLimit, 65536, folder(), "a.blob"), atLimit);
    EXPECT_FALSE(QDir(folder()).exists()); // nothing touched the disk

    const PV over = stringOfEncodedSize(65537);
    const auto spilled = PV::spilled(over, 65536, folder(), "run:1/key.blob");
    ASSERT_TRUE(spilled);
    ASSERT_EQ(spilled->type(), PV::Type::BlobRef);
    const QString expectedPath = QDir(folder()).absoluteFilePath("run_1_key.blob");
    EXPECT_EQ(spilled->blobRefData().path, expectedPath);
    EXPECT_EQ(spilled->blobRefData().byteCount, 65537);
    QFile file(expectedPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    EXPECT_EQ(content.size(), 65537);
    EXPECT_EQ(PV::fromJson(parseJson(content).value()).value(), over); // the file holds the JSON form
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files), QStringList{"run_1_key.blob"}); // no temp left
}

TEST_F(Spill, KeepsValueInlineWhenItCannot)
{
    const PV big = stringOfEncodedSize(100);
    EXPECT_EQ(PV::spilled(std::nullopt, 10, folder(), "a.blob"), std::nullopt);
    const PV blob = PV::blobRef("/elsewhere.blob", 5);
    EXPECT_EQ(PV::spilled(blob, 1, folder(), "a.blob"), blob);
    const PV nan = PV::array({PV::number(std::numeric_limits<double>::quiet_NaN())});
    EXPECT_EQ(PV::spilled(nan, 1, folder(), "a.blob")->type(), PV::Type::Array);
    for (const char* name : {"", ".", ".."})
        EXPECT_EQ(PV::spilled(big, 10, folder(), name), big) << name;

    // A folder that cannot be made (a file stands in the way).
    QFile blocker(dir.filePath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_EQ(PV::spilled(big, 10, dir.filePath("file/sub"), "a.blob"), big);
    EXPECT_FALSE(QDir(folder()).exists());
}

TEST(Payload, VariableSuggestions)
{
    QList<Payload::VariableSuggestion> rows;
    QSet<QString> seen;
    const PV value = obj({{"b", PV::array({obj({{"id", PV::number(1)}}), obj({{"other", PV::number(2)}})})},
                          {"a", PV::string("x")}});
    Payload::variableSuggestions(value, "x", 1, 4, rows, 60, seen);
    using S = Payload::VariableSuggestion;
    EXPECT_EQ(rows, (QList<S>{{"x.a", "Field from last run"},
                              {"x.b", "Field from last run"},
                              {"x.b.0", "First item from last run"},
                              {"x.b.0.id", "Field from last run"}}));

    // Seen paths are not repeated; the cap stops appending; depth limits the walk.
    Payload::variableSuggestions(value, "x", 1, 4, rows, 60, seen);
    EXPECT_EQ(rows.size(), 4);
    QList<S> capped;
    QSet<QString> seen2;
    Payload::variableSuggestions(value, "x", 1, 4, capped, 2, seen2);
    EXPECT_EQ(capped.size(), 2);
    EXPECT_EQ(seen2.size(), 2);
    QList<S> shallow;
    QSet<QString> seen3;
    Payload::variableSuggestions(value, "x", 4, 4, shallow, 60, seen3);
    EXPECT_EQ(shallow.size(), 2); // x.a, x.b; their children would be depth 5
    QList<S> none;
    Payload::variableSuggestions(PV::array({}), "x", 1, 4, none, 60, seen3);
    EXPECT_TRUE(none.isEmpty());
}

} // namespace
