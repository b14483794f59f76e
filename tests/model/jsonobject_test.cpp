#include "model/jsonobject.h"
#include "support/payloadobject.h"

#include <QDirIterator>
#include <QFile>
#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using PV = PayloadValue;

QString compactText(const JsonValue& value)
{
    return QString::fromUtf8(writeJson(value).value());
}

TEST(JsonObject, ConvertsEveryCase)
{
    struct Case {
        const char* label;
        PV value;
        QString json;
    };
    const Case cases[] = {
        {"text", PV::string("a/b"), R"("a/b")"},
        {"number is a double", PV::number(2.5), "2.5"},
        {"boolean", PV::boolean(false), "false"},
        {"file is its path", PV::file("/tmp/x.txt"), R"("/tmp/x.txt")"},
        {"blob is the marker, never its content", PV::blobRef("/nonexistent/blob", 70000),
         QStringLiteral("\"…[spilled blob — use get_run]\"")},
        {"null", PV::null(), "null"},
        {"nested map keeps its null", obj({{"a", obj({{"b", PV::null()}})}, {"n", PV::number(1)}}),
         R"({"a":{"b":null},"n":1})"},
        {"list in order", PV::array({PV::number(3), PV::string("x"), PV::blobRef("/p", 1)}),
         QStringLiteral("[3,\"x\",\"…[spilled blob — use get_run]\"]")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(compactText(jsonObject(c.value)), c.json);
    }
    EXPECT_TRUE(jsonObject(PV::number(4)).isDouble());
}

TEST(CappedJSONValue, CutsOnlyWhatIsTooLong)
{
    // U+0065 U+0301 (é as two code points) and a family emoji are one
    // user-perceived character each.
    const QString combining = QStringLiteral("e\u0301");
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    const QString graphemes = combining + family + QString(30, u'x');
    const QString truncated = QStringLiteral("…[truncated]");
    struct Case {
        const char* label;
        PV value;
        std::int64_t limit;
        JsonValue expected;
    };
    const Case cases[] = {
        {"[\"abc\"] is exactly 7 bytes", PV::string("abc"), 7, JsonValue("abc")},
        {"one byte short leaves only the marker", PV::string("abc"), 6, JsonValue(truncated)},
        {"escaped slashes are counted: [\"a\\/b\"] is 8 bytes", PV::string("a/b"), 8, JsonValue("a/b")},
        {"escaped slashes push it over", PV::string("a/b"), 7, JsonValue(truncated)},
        {"cut between user-perceived characters", PV::string(graphemes), 34,
         JsonValue(combining + family + truncated)},
        {"a number too long becomes text", PV::number(1234567), 8, JsonValue(truncated)},
        {"a map becomes the start of its JSON text", obj({{"key", PV::string("value/with/slashes/and/more/text/here")}}), 46,
         JsonValue(QStringLiteral(R"({"key":"value/)") + truncated)},
        {"a list too", PV::array({PV::string(QString(40, u'a')), PV::number(1)}), 36,
         JsonValue(QStringLiteral(R"(["aa)") + truncated)},
        {"a spilled blob inside is named by its path in the cut text",
         obj({{"a", PV::blobRef("/blobs/one.blob", 70000)}, {"b", PV::string("0123456789012345678901234567890")}}), 44,
         JsonValue(QStringLiteral(R"({"a":"/blobs)") + truncated)},
        {"a blob alone is cut from its marker", PV::blobRef("/p", 1), 35, JsonValue(QStringLiteral("…[s") + truncated)},
        {"nothing too long stays a map", obj({{"n", PV::null()}}), 100, JsonValue(JsonValue::Object{{"n", nullptr}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(cappedJSONValue(c.value, c.limit), c.expected) << compactText(cappedJSONValue(c.value, c.limit)).toStdString();
    }
}

TEST(CappedJSONValue, ValueThatCannotBeWrittenComesBackUncut)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const JsonValue capped = cappedJSONValue(PV::array({PV::number(nan), PV::string(QString(100, u'x'))}), 10);
    ASSERT_TRUE(capped.isArray());
    ASSERT_EQ(capped.toArray().size(), 2u);
    EXPECT_TRUE(std::isnan(capped.toArray()[0].toDouble()));
}

TEST(CappedJSONValue, LongTextKeepsLimitMinus32Characters)
{
    // Far longer than the window the cut first looks at, with characters of
    // several code units throughout.
    QString text;
    for (int i = 0; i < 20000; ++i)
        text += (i % 3 == 0) ? QStringLiteral("e\u0301") : (i % 3 == 1 ? QStringLiteral("\U0001F600") : QStringLiteral("a"));
    const JsonValue capped = cappedJSONValue(PV::string(text), 16384);
    ASSERT_TRUE(capped.isString());
    QString expected;
    for (int i = 0; i < 16384 - 32; ++i)
        expected += (i % 3 == 0) ? QStringLiteral("e\u0301") : (i % 3 == 1 ? QStringLiteral("\U0001F600") : QStringLiteral("a"));
    EXPECT_EQ(capped.toString(), expected + QStringLiteral("…[truncated]"));
}

// The capped value computed the plain way: the whole value converted and
// written, then the first characters of its text form kept.
JsonValue cappedTheLongWay(const PV& value, std::int64_t maxBytes)
{
    const JsonValue converted = jsonObject(value);
    const auto written = writeJson(converted, {.layout = JsonLayout::Compact, .sortKeys = true, .escapeSlashes = false});
    if (!written || 2 + written->size() + written->count('/') <= maxBytes)
        return converted;
    QString text;
    switch (value.type()) {
    case PV::Type::Json:
    case PV::Type::Array:
        // The value's text form (a spilled blob inside is named by its file).
        text = value.stringValue().value_or(QString::fromUtf8(*written));
        break;
    case PV::Type::BlobRef:
        text = spilledBlobMarker();
        break;
    case PV::Type::Null:
        text = QStringLiteral("null");
        break;
    default:
        text = value.stringValue().value_or(QString());
        break;
    }
    const qsizetype keep = qsizetype(std::max<std::int64_t>(maxBytes - 32, 0));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype position = 0;
    for (qsizetype found = 0; found < keep; ++found) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        position = next;
    }
    return text.left(position) + QStringLiteral("…[truncated]");
}

PV records(int count)
{
    PayloadList list;
    for (int i = 0; i < count; ++i)
        list.append(obj({{"id", PV::number(i)},
                         {"Name", PV::string(QStringLiteral("Record \"%1\" — naïve e\u0301 \U0001F600\t").arg(i))},
                         {"path", PV::string(QStringLiteral("/home/user/item_%1.txt").arg(i))},
                         {"k10", PV::number(i * 0.125)},
                         {"k2", PV::boolean(i % 2 == 0)},
                         {"tags", PV::array({PV::string("a/b"), PV::null(), obj({})})}}));
    return PV::array(list);
}

PV nested(int depth)
{
    PV value = PV::string(QString(50, u'/'));
    for (int i = 0; i < depth; ++i)
        value = PV::array({value, PV::number(i)});
    return value;
}

// Maps and lists in turn around `leaf`, `levels` deep in all (the leaf is
// one level).
PV mixedNesting(int levels, const PV& leaf)
{
    PV value = leaf;
    for (int i = 1; i < levels; ++i)
        value = i % 2 ? PV::array({value, PV::string("a/b")}) : obj({{"k", value}, {"n", PV::number(i)}});
    return value;
}

TEST(CappedJSONValue, SameAsWritingTheWholeValue)
{
    std::vector<std::pair<QString, PV>> values;
    QDirIterator corpus(QDir::cleanPath(QStringLiteral(FERROWISPS_TEST_DATA_DIR "/../../fuzz/corpus")), QDir::Files,
                        QDirIterator::Subdirectories);
    while (corpus.hasNext()) {
        const QString path = corpus.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QByteArray bytes = file.readAll();
        values.emplace_back(path, PV::parsingJSON(QString::fromUtf8(bytes)));
        if (auto json = parseJson(bytes))
            if (auto stored = PV::fromJson(*json))
                values.emplace_back(path + " (stored form)", *stored);
    }
    ASSERT_GT(values.size(), 50u);
    QString longText;
    for (int i = 0; i < 30000; ++i)
        longText += (i % 4 == 0) ? QStringLiteral("e\u0301/") : (i % 4 == 1 ? QStringLiteral("\U0001F600") : QStringLiteral("a\n"));
    PayloadList withBlob = records(300).arrayData();
    withBlob.append(PV::blobRef("/var/blobs/abc", 123456));
    PayloadList withNaN = records(300).arrayData();
    withNaN.append(PV::number(std::numeric_limits<double>::infinity()));
    values.emplace_back("records", records(3000));
    values.emplace_back("long text", PV::string(longText));
    values.emplace_back("long text in a map", obj({{"text", PV::string(longText)}, {"n", PV::number(1)}}));
    values.emplace_back("spilled blob at the end", PV::array(withBlob));
    values.emplace_back("infinity at the end", PV::array(withNaN));
    values.emplace_back("deep", nested(1000));
    values.emplace_back("too deep to write", nested(1100));
    // Around the writer's depth limit, with maps and lists in turn: the
    // shape recorded as the value was built decides as writing would.
    for (const int levels : {1024, 1025, 1026}) {
        values.emplace_back(QStringLiteral("text %1 levels deep").arg(levels), mixedNesting(levels, PV::string("x")));
        values.emplace_back(QStringLiteral("empty map %1 levels deep").arg(levels), mixedNesting(levels, obj({})));
        values.emplace_back(QStringLiteral("empty list %1 levels deep").arg(levels), mixedNesting(levels, PV::array({})));
    }
    values.emplace_back("infinity deep in maps", mixedNesting(60, PV::number(-std::numeric_limits<double>::infinity())));
    values.emplace_back("blob deep in maps", PV::array({records(200), mixedNesting(41, PV::blobRef("/var/b/c", 9))}));
    values.emplace_back("blob", PV::blobRef("/var/blobs/abc", 1));
    values.emplace_back("number", PV::number(1.0 / 3));
    values.emplace_back("null", PV::null());

    for (const auto& [label, value] : values) {
        for (const std::int64_t limit : {0, 3, 33, 40, 100, 1000, 4096, 16384, 200000}) {
            SCOPED_TRACE(label.toStdString() + " at " + std::to_string(limit));
            const JsonValue capped = cappedJSONValue(value, limit);
            const JsonValue expected = cappedTheLongWay(value, limit);
            ASSERT_EQ(capped.isString(), expected.isString());
            ASSERT_EQ(capped.toString(), expected.toString());
            ASSERT_TRUE(capped == expected);
        }
    }
}

} // namespace

