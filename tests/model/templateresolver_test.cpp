#include "model/templateresolver.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

using PV = PayloadValue;

TEST(TemplateResolver, FillsPlaceholders)
{
    PayloadMap user;
    user.insert("name", PV::string("Ada"));
    const Payload p{{"fileName", PV::string("a.txt")},
                    {"n", PV::number(3)},
                    {"ok", PV::boolean(true)},
                    {"user", PV::json(user)},
                    {"results", PV::array({PV::json({{"snippet", PV::string("s/1")}})})},
                    {"blob", PV::blobRef("/b", 9)},
                    {"nothing", PV::null()},
                    {"Payload", PV::string("capital")},
                    {"tricky", PV::string("{{fileName}}")}};
    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"{{fileName}}", "a.txt"},
        {"{{ fileName\t}}", "a.txt"},
        {"{{\u00a0fileName\u2003}}", "a.txt"},                 // Unicode spaces count as blanks
        {"{{fileName\n}}", ""},                               // a line break stays part of the path
        {"{{missing}}!", "!"},
        {"n={{n}} ok={{ok}}", "n=3.0 ok=true"},
        {"{{user}}", R"({"name":"Ada"})"},
        {"{{user.name.uppercase}}", "ADA"},
        {"{{results.0.snippet}}", "s/1"},
        {"{{results.count}}", "1.0"},
        {"[{{blob}}][{{nothing}}]", "[][]"},
        {"{{payload.name}}", ""},
        {"{{Payload}}", "capital"},
        {"{{NEEDS_INPUT: pick a folder}}", ""},
        {"{{}}", "{{}}"},
        {"{{ }}", ""},
        {"{{a}b}}", "{{a}b}}"},
        {"{{{fileName}}}", "}"},
        {"{{tricky}}", "{{fileName}}"},                       // inserted values are not resolved again
        {"a {{fileName}} b {{n}} c", "a a.txt b 3.0 c"},
        {"{{fileName", "{{fileName"},                         // unterminated
        {"no placeholders", "no placeholders"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolveTemplate(QString::fromUtf8(c.in), p), QString::fromUtf8(c.out)) << c.in;
}

TEST(TemplateResolver, PayloadWordIsTheWholePayloadJson)
{
    const Payload p{{"path", PV::file("/tmp/x")}, {"n", PV::number(3)}};
    const QString json = "{\n  \"n\" : 3,\n  \"path\" : \"\\/tmp\\/x\"\n}";
    EXPECT_EQ(resolveTemplate("{{payload}}", p), json);
    EXPECT_EQ(resolveTemplate("{{ payload }}|{{payload}}", p), json + "|" + json);
    EXPECT_EQ(resolveTemplate("{{payload}}", Payload{}), QString("{}"));
}

TEST(TemplateResolver, MalformedTextNeverBreaks)
{
    const Payload p{{"a", PV::string("x")}};
    // A lone surrogate and long brace runs come back without a crash.
    const QString lone = QString("{{a}}") + QChar(0xD800);
    const QString out = resolveTemplate(lone, p);
    EXPECT_TRUE(out == lone || out == QString("x") + QChar(0xD800));
    const QString braces(100000, u'{');
    EXPECT_EQ(resolveTemplate(braces, p), braces);
}

TEST(TemplateResolver, SharedExpressionServesManyThreads)
{
    // The compiled expression is shared process-wide; executors resolve on
    // worker threads at the same time.
    const Payload p{{"a", PayloadValue::string("x")}, {"n", PayloadValue::number(2)}};
    std::vector<std::thread> threads;
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i)
                if (resolveTemplate("{{a}}-{{n}}", p) != QLatin1String("x-2.0"))
                    ++mismatches[t];
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

} // namespace
