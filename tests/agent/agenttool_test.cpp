#include "agent/agentexecutor.h"
#include "agent/agenttext.h"
#include "agent/agenttool.h"
#include "agent/builtinagenttools.h"
#include "catalog/destructiveagenttoolnames.h"

#include <gtest/gtest.h>

namespace {

QString thrownDescription(const std::function<void()>& call)
{
    try {
        call();
    } catch (const AgentToolError& error) {
        return error.errorDescription();
    }
    return QStringLiteral("(nothing thrown)");
}

} // namespace

TEST(ParseToolArguments, ObjectsFirstThenTheKeyValueRewrite)
{
    struct Case {
        const char* text;
        AnyCodable::Map expected;
    };
    const Case cases[] = {
        { "{}", {} },
        { R"({"path":"/tmp/a"})", { { "path", "/tmp/a" } } },
        // Valid JSON is never rewritten, "=" and ";" inside values included.
        { R"({"script":"a=1; echo $a"})", { { "script", "a=1; echo $a" } } },
        { R"({path = "/tmp/x"; recursive = true;})", { { "path", "/tmp/x" }, { "recursive", true } } },
        { R"({limit = 3; name = "a";})", { { "limit", 3 }, { "name", "a" } } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseToolArguments(QString::fromUtf8(c.text)), c.expected) << c.text;

    for (const char* bad : { "[1,2]", "", "{path = bare;}", "42", "not json" }) {
        const QString text = QString::fromUtf8(bad);
        EXPECT_EQ(thrownDescription([&] { parseToolArguments(text); }),
                  QStringLiteral("Invalid arguments: Could not parse arguments JSON: ") + text)
            << bad;
    }
}

TEST(ToolCatalog, EightToolsDefinitionsAndTheDestructiveSet)
{
    const AgentToolCatalog& catalog = builtInAgentTools();
    EXPECT_EQ(catalog.keys(), (QStringList { "apple_notes", "apple_reminders", "list_directory", "read_file",
                                             "run_script", "web_fetch", "web_search", "write_file" }));
    for (auto it = catalog.cbegin(); it != catalog.cend(); ++it) {
        EXPECT_EQ(it.key(), it.value()->name());
        const JsonValue schema = it.value()->parameters();
        ASSERT_TRUE(schema.isObject());
        EXPECT_EQ(QString::fromUtf8(writeJson(schema, { .layout = JsonLayout::Compact, .sortKeys = false }).value()).left(17),
                  QStringLiteral("{\"type\":\"object\","));
    }
    for (const QString& name : destructiveAgentToolNames())
        EXPECT_TRUE(catalog.contains(name)) << name.toStdString();
    EXPECT_EQ(destructiveAgentToolNames(),
              (QSet<QString> { "run_script", "write_file", "apple_notes", "apple_reminders" }));

    const QList<ToolDefinition> definitions = toolDefinitions({ "web_fetch", "no_such_tool", "read_file" }, catalog);
    ASSERT_EQ(definitions.size(), 2);
    EXPECT_EQ(definitions[0].name, "web_fetch");
    EXPECT_EQ(definitions[1].name, "read_file");
    EXPECT_EQ(definitions[1].description,
              "Read the contents of a file at the given path. Returns the file's text content.");
    EXPECT_EQ(writeJson(definitions[1].parameters, { .layout = JsonLayout::Compact, .sortKeys = false }).value(),
              R"({"type":"object","properties":{"path":{"type":"string","description":"Absolute path to the file to read"}},"required":["path"]})");
}

TEST(ToolArgumentsPreview, ShortensValuesAndRawText)
{
    const QString hundred(100, QLatin1Char('x'));
    struct Case {
        QString arguments;
        QString expected;
    };
    const Case cases[] = {
        { "{}", "" },
        { R"({"path":"/tmp/a"})", R"(path: "/tmp/a")" },
        { QStringLiteral("{\"script\":\"") + hundred + "\"}", QStringLiteral("script: \"") + QString(60, 'x') + "...\"" },
        { R"({"a":true,"b":3,"c":2.5,"d":[1,"x"],"e":null})", R"(a: "1", b: "3", c: "2.5", d: "[1,"x"]", e: "null")" },
        { "bare", "bare" },
        { hundred, QString(80, 'x') + "..." },
    };
    for (const Case& c : cases)
        EXPECT_EQ(AgentExecutor::toolArgumentsPreview(c.arguments), c.expected) << c.arguments.toStdString();
}

TEST(AgentText, CountsAndCutsUserPerceivedCharacters)
{
    const QString accented = QStringLiteral("e\u0301");              // one character, two units
    const QString flag = QStringLiteral("\U0001F1E9\U0001F1EA");     // one character, four units
    EXPECT_EQ(graphemeCount(accented + flag + "ab\r\n"), 5);
    EXPECT_EQ(firstGraphemes(accented + accented + "x", 2), accented + accented);
    EXPECT_EQ(shortenedText(QString(5, 'a'), 5), QString(5, 'a'));
    EXPECT_EQ(shortenedText(flag + flag + flag, 2), flag + flag + "...");
    EXPECT_EQ(firstGraphemes("abc", 0), "");
}
