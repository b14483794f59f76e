#include "nodes/system/appleapplicationexecutors.h"

#include "engine/executionerror.h"
#include "nodes/system/applescriptreplies.h"
#include "nodes/system/systemactionsupport.h"
#include "nodes/system/systemtestsupport.h"
#include "platform/applescriptrunner.h"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>

namespace {

// Records every script and answers from a queue (empty output once it runs out).
class FakeAppleScriptRunner final : public AppleScriptRunner {
public:
    std::expected<QString, AppleScriptFailure> run(const QString& source, std::stop_token) const override
    {
        std::lock_guard lock(m_mutex);
        scripts.append(source);
        if (replies.empty())
            return QString();
        auto reply = replies.front();
        replies.pop_front();
        return reply;
    }
    void reply(const QString& output) { replies.push_back(output); }
    void fail(int status, const QString& message)
    {
        replies.push_back(std::unexpected(AppleScriptFailure { AppleScriptFailure::Kind::ScriptFailed, status, message, message }));
    }

    mutable std::mutex m_mutex;
    mutable QStringList scripts;
    mutable std::deque<std::expected<QString, AppleScriptFailure>> replies;
};

template <typename Executor>
class AppleExecutorTest {
public:
    Payload run(const AnyCodable::Map& config, const Payload& input = { { "keep", PayloadValue::string("k") } })
    {
        Executor executor(runner);
        return *executor.execute(systemNode("action.apple", config), input, *context.context).template as<Payload>();
    }
    QString refusal(const AnyCodable::Map& config, const Payload& input = {})
    {
        Executor executor(runner);
        try {
            executor.execute(systemNode("action.apple", config), input, *context.context);
        } catch (const ExecutionError& error) {
            return error.errorDescription();
        } catch (const std::exception& error) {
            return QString::fromUtf8(error.what());
        }
        return QStringLiteral("no error");
    }
    std::shared_ptr<FakeAppleScriptRunner> runner = std::make_shared<FakeAppleScriptRunner>();
    TestRunContext context;
};

const QChar US(31);
const QChar RS(30);

} // namespace

TEST(AppleNotesExecutor, CreateSendsTheExactScriptWithEscapedValues)
{
    AppleExecutorTest<AppleNotesExecutor> test;
    test.runner->reply("  x-coredata://note/1\n");
    const Payload output = test.run({ { "title", "Say \"{{who}}\"" }, { "body", "line1\nline2" } },
                                    { { "who", PayloadValue::string("hi\\") }, { "keep", PayloadValue::string("k") } });
    EXPECT_EQ(test.runner->scripts.at(0),
              "tell application \"Notes\"\n"
              "    tell default account\n"
              "        set targetFolder to missing value\n"
              "        try\n"
              "            set targetFolder to folder \"Notes\"\n"
              "        end try\n"
              "        if targetFolder is missing value then\n"
              "            set targetFolder to (make new folder with properties {name:\"Notes\"})\n"
              "        end if\n"
              "        set newNote to make new note at targetFolder with properties {name:\"Say \\\"hi\\\\\\\"\", body:\"line1\\nline2\"}\n"
              "        return id of newNote\n"
              "    end tell\n"
              "end tell");
    EXPECT_EQ(output.data.value("noteTitle"), PayloadValue::string("Say \"hi\\\""));
    EXPECT_EQ(output.data.value("noteFolder"), PayloadValue::string("Notes"));
    EXPECT_EQ(output.data.value("noteID"), PayloadValue::string("x-coredata://note/1"));
    EXPECT_EQ(output.data.value("created"), PayloadValue::boolean(true));
    EXPECT_EQ(output.data.value("keep"), PayloadValue::string("k"));
}

TEST(AppleNotesExecutor, RefusalsComeBeforeAnyScript)
{
    struct Case {
        AnyCodable::Map config;
        QString description;
    };
    const Case cases[] = {
        { { { "operation", "Create" } }, "Script failed (exit 1): Unknown Apple Notes operation: Create" },
        { { { "operation", "create " } }, "Script failed (exit 1): Unknown Apple Notes operation: create " },
        { { { "title", "{{missing}}" } }, "Script failed (exit 1): Note title is required" },
        { { { "operation", "append" }, { "content", "x" } }, "Script failed (exit 1): Note name is required for append" },
        { { { "operation", "append" }, { "noteName", "n" } }, "Script failed (exit 1): Content to append is required" },
        { { { "operation", "search" } }, "Script failed (exit 1): Search query is required" },
    };
    for (const Case& c : cases) {
        AppleExecutorTest<AppleNotesExecutor> test;
        EXPECT_EQ(test.refusal(c.config), c.description);
        EXPECT_TRUE(test.runner->scripts.isEmpty());
    }
}

TEST(AppleNotesExecutor, AppendAndTheInterpretersErrorLine)
{
    AppleExecutorTest<AppleNotesExecutor> test;
    test.runner->reply("Shopping\n");
    const Payload output = test.run({ { "operation", "append" }, { "noteName", "Shopping" }, { "content", "milk" } });
    EXPECT_TRUE(test.runner->scripts.at(0).contains("set body of targetNote to currentBody & \"<br>\" & \"milk\"\n"));
    EXPECT_TRUE(test.runner->scripts.at(0).contains("        error \"No note found with name: Shopping\"\n"));
    EXPECT_EQ(output.data.value("noteTitle"), PayloadValue::string("Shopping"));
    EXPECT_EQ(output.data.value("appended"), PayloadValue::boolean(true));

    test.runner->fail(1, "execution error: No note found with name: Nope (-2700)");
    EXPECT_EQ(test.refusal({ { "operation", "append" }, { "noteName", "Nope" }, { "content", "x" } }),
              "Script failed (exit 1): execution error: No note found with name: Nope (-2700)");
}

TEST(AppleNotesExecutor, SearchClauseLimitAndRecords)
{
    AppleExecutorTest<AppleNotesExecutor> test;
    test.runner->reply(QStringLiteral(" a") + US + "snip" + US + "Notes" + US + "id1" + RS + "short" + US + "x" + RS + "b" + US
                       + US + US + "id2" + US + "extra" + RS + "\n");
    const Payload output = test.run({ { "operation", "search" }, { "query", "a\"b" }, { "limit", 2.9 }, { "count", 9 } },
                                    { { "count", PayloadValue::number(99) } });
    const QString script = test.runner->scripts.at(0);
    EXPECT_TRUE(script.startsWith("tell application \"Notes\"\n"
                                  "    set matchingNotes to every note whose name contains \"a\\\"b\"\n"
                                  "    set resultList to \"\"\n"));
    EXPECT_TRUE(script.contains("    if noteCount > 2 then set noteCount to 2\n"));
    const PayloadList results = output.data.value("results").arrayData();
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results[0].jsonData().value("title"), PayloadValue::string("a"));
    EXPECT_EQ(results[1].jsonData().value("id"), PayloadValue::string("id2"));
    EXPECT_EQ(results[1].jsonData().value("folder"), PayloadValue::string(""));
    EXPECT_EQ(output.data.value("count"), PayloadValue::number(2));

    test.run({ { "operation", "search" }, { "query", "q" }, { "searchFolder", "Work" }, { "limit", "10" } });
    EXPECT_TRUE(test.runner->scripts.at(1).contains("tell application \"Notes\"\n"
                                                    "    set targetFolder to missing value\n"
                                                    "try\n"
                                                    "    set targetFolder to folder \"Work\" of default account\n"
                                                    "end try\n"
                                                    "if targetFolder is not missing value then\n"
                                                    "    set matchingNotes to every note of targetFolder whose name contains \"q\"\n"
                                                    "else\n"
                                                    "    set matchingNotes to every note whose name contains \"q\"\n"
                                                    "end if\n"
                                                    "    set resultList to \"\"\n"));
    EXPECT_TRUE(test.runner->scripts.at(1).contains("if noteCount > 5 then set noteCount to 5"));
}

TEST(AppleRemindersExecutor, CreateBuildsItsPropertiesAndDueDate)
{
    struct Case {
        AnyCodable::Map config;
        QString properties;
        bool dueLines;
    };
    const Case cases[] = {
        { { { "title", "T" } }, "{name:\"T\"}", false },
        { { { "title", "T" }, { "notes", "  " }, { "priority", 5.9 } }, "{name:\"T\", body:\"  \", priority:5}", false },
        { { { "title", "T" }, { "priority", 0 } }, "{name:\"T\"}", false },
        { { { "title", "T" }, { "priority", -3 } }, "{name:\"T\"}", false },
        { { { "title", "T" }, { "priority", "5" } }, "{name:\"T\"}", false },
        { { { "title", "T" }, { "priority", 1e300 }, { "dueDate", "tomorrow" } }, "{name:\"T\", priority:9223372036854775807}", true },
    };
    for (const Case& c : cases) {
        AppleExecutorTest<AppleRemindersExecutor> test;
        test.runner->reply("rem-1\n");
        const Payload output = test.run(c.config);
        const QString script = test.runner->scripts.at(0);
        EXPECT_TRUE(script.startsWith("tell application \"Reminders\"\n"
                                      "    set targetList to missing value\n"
                                      "    try\n"
                                      "        set targetList to list \"Reminders\"\n"
                                      "    end try\n"
                                      "    if targetList is missing value then\n"
                                      "        set targetList to (make new list with properties {name:\"Reminders\"})\n"
                                      "    end if\n"
                                      "    set newReminder to make new reminder at targetList with properties "
                                      + c.properties + "\n"))
            << script.toStdString();
        EXPECT_EQ(script.contains("            try\n                set due date of newReminder to date \"tomorrow\"\n            end try\n"), c.dueLines);
        EXPECT_TRUE(script.endsWith("    return id of newReminder\nend tell"));
        EXPECT_EQ(output.data.value("reminderID"), PayloadValue::string("rem-1"));
        EXPECT_EQ(output.data.value("reminderList"), PayloadValue::string("Reminders"));
        EXPECT_EQ(output.data.value("dueDate"), PayloadValue::string(c.dueLines ? "tomorrow" : ""));
    }
}

TEST(AppleRemindersExecutor, ListMarkAndListTheLists)
{
    AppleExecutorTest<AppleRemindersExecutor> test;
    test.runner->reply(QStringLiteral("Milk") + US + "date Monday" + US + "1" + RS + "Eggs" + RS + "Tea" + US + RS);
    Payload output = test.run({ { "operation", "list" }, { "list", "Home" }, { "completed", 1 }, { "limit", 0 } });
    EXPECT_TRUE(test.runner->scripts.at(0).contains("        error \"List not found: Home\"\n"));
    EXPECT_TRUE(test.runner->scripts.at(0).contains("        if completed of r is false then\n"));
    EXPECT_TRUE(test.runner->scripts.at(0).contains("            if reminderCount is 0 then exit repeat\n"));
    const PayloadList results = output.data.value("results").arrayData();
    ASSERT_EQ(results.size(), 3);
    EXPECT_EQ(results[0].jsonData().value("dueDate"), PayloadValue::string("date Monday"));
    EXPECT_EQ(results[1].jsonData().value("dueDate"), PayloadValue::string(""));
    EXPECT_EQ(results[1].jsonData().value("priority"), PayloadValue::string("0"));
    EXPECT_EQ(results[2].jsonData().value("priority"), PayloadValue::string("0"));

    test.runner->reply("Milk\n");
    output = test.run({ { "operation", "mark_complete" }, { "title", "Milk" }, { "markAs", false } });
    EXPECT_TRUE(test.runner->scripts.at(1).contains("    set completed of targetReminder to false\n"));
    EXPECT_EQ(output.data.value("completed"), PayloadValue::boolean(false));
    EXPECT_EQ(output.data.value("reminderTitle"), PayloadValue::string("Milk"));

    test.runner->reply("Home\nWork\nTwo\nLines\n\n");
    output = test.run({ { "operation", "list_lists" } });
    EXPECT_EQ(test.runner->scripts.at(2), "tell application \"Reminders\"\n"
                                          "    set listNames to name of every list\n"
                                          "    set output to \"\"\n"
                                          "    repeat with n in listNames\n"
                                          "        set output to output & n & \"\\n\"\n"
                                          "    end repeat\n"
                                          "    return output\n"
                                          "end tell");
    EXPECT_EQ(output.data.value("count"), PayloadValue::number(4));

    EXPECT_EQ(test.refusal({ { "operation", "List" } }), "Script failed (exit 1): Unknown Apple Reminders operation: List");
    EXPECT_EQ(test.refusal({ { "operation", "mark_complete" } }), "Script failed (exit 1): Reminder title is required");
}

TEST(AppleMusicExecutor, ActionsShuffleStartPositionAndStatus)
{
    struct Case {
        const char* name;
        AnyCodable::Map config;
        QStringList scriptStarts; // the start of each script run, in order
    };
    const QString status = "tell application \"Music\"\n    if player state is playing";
    const Case cases[] = {
        { "play leaves shuffle alone", { { "action", "play" }, { "shuffle", false } }, { "tell application \"Music\" to play", status } },
        { "next turns shuffle on", { { "action", "next" }, { "shuffle", true } },
          { "tell application \"Music\" to next track", "tell application \"Music\" to set shuffle enabled to true", status } },
        { "playlist search", { { "searchQuery", "Chill" }, { "searchType", "playlist" } },
          { "tell application \"Music\"\n    set matchedPlaylists to every playlist whose name contains \"Chill\"", status } },
        { "Album searches songs", { { "searchQuery", "x" }, { "searchType", "Album" }, { "startAt", " 1:30 " } },
          { "tell application \"Music\"\n    set results to search playlist \"Library\" for \"x\" only songs", "tell application \"Music\"\n    repeat 20 times", status } },
        { "a zero start runs nothing", { { "action", "pause" }, { "startAt", "00:00" } }, { "tell application \"Music\" to pause", status } },
    };
    for (const Case& c : cases) {
        AppleExecutorTest<AppleMusicExecutor> test;
        test.run(c.config);
        ASSERT_EQ(test.runner->scripts.size(), c.scriptStarts.size()) << c.name;
        for (qsizetype i = 0; i < c.scriptStarts.size(); ++i)
            EXPECT_TRUE(test.runner->scripts[i].startsWith(c.scriptStarts[i])) << c.name << ": " << test.runner->scripts[i].toStdString();
    }

    AppleExecutorTest<AppleMusicExecutor> test;
    test.run({ { "searchQuery", "Blue" }, { "searchType", "artist" }, { "shuffle", true }, { "startAt", "90" } });
    EXPECT_TRUE(test.runner->scripts[0].contains("only artists\n"));
    EXPECT_TRUE(test.runner->scripts[0].contains(QStringLiteral("error \"No artist found matching \\\"Blue\\\" \u2014 add it")));
    EXPECT_TRUE(test.runner->scripts[0].contains("    set shuffle enabled to true\n"));
    EXPECT_TRUE(test.runner->scripts[1].contains("    set player position to 90.0\n"));
}

TEST(AppleMusicExecutor, TheStatusStepNeverFailsTheRun)
{
    AppleExecutorTest<AppleMusicExecutor> test;
    test.runner->reply("");
    test.runner->reply("Song\tArtist\t\ttrue\n");
    Payload output = test.run({ { "action", "play" } });
    EXPECT_EQ(output.data.value("trackName"), PayloadValue::string("Song"));
    EXPECT_EQ(output.data.value("albumName"), PayloadValue::string(""));
    EXPECT_EQ(output.data.value("playing"), PayloadValue::boolean(true));

    test.runner->reply("");
    test.runner->fail(1, "Music got an error");
    output = test.run({ { "action", "play" } }, { { "playing", PayloadValue::string("old") } });
    EXPECT_EQ(output.data.value("playing"), PayloadValue::boolean(false));
    EXPECT_EQ(output.data.value("trackName"), PayloadValue::string(""));

    test.runner->fail(1, "execution error: No song found");
    EXPECT_EQ(test.refusal({ { "searchQuery", "x" } }), "Script failed (exit 1): execution error: No song found");
    EXPECT_EQ(test.refusal({ { "action", "stop" } }), "Script failed (exit 1): Unknown Apple Music action: stop");
    EXPECT_EQ(test.refusal({}), "Script failed (exit 1): Search query is required");
    EXPECT_EQ(test.refusal({ { "action", "play" }, { "startAt", "-5" } }), "Script failed (exit 1): Start At cannot be negative");
}

TEST(AppleScriptReplies, StartPositions)
{
    struct Case {
        QString text;
        std::optional<double> seconds;
    };
    const Case cases[] = {
        { "90", 90 }, { "1:30", 90 }, { "0:01:30", 90 }, { "1:2:3", 3723 }, { "1::30", 90 }, { "75:00", 4500 },
        { "1.5", 1.5 }, { "1:2:3:4", std::nullopt }, { "abc", std::nullopt }, { "1: 30", std::nullopt },
        { " 5", std::nullopt }, { "inf", std::nullopt }, { "5", 5 },
    };
    for (const Case& c : cases) {
        const auto result = parseStartPosition(c.text);
        if (c.seconds) {
            ASSERT_TRUE(result.has_value()) << c.text.toStdString();
            EXPECT_EQ(*result, *c.seconds) << c.text.toStdString();
        } else {
            ASSERT_FALSE(result.has_value()) << c.text.toStdString();
            EXPECT_EQ(result.error(), QStringLiteral("Invalid time format \"") + c.text + QStringLiteral("\" — use mm:ss or h:mm:ss"));
        }
    }
    EXPECT_EQ(parseStartPosition("-5").error(), "Start At cannot be negative");
    EXPECT_EQ(parseStartPosition("-1:30").error(), "Start At cannot be negative");
}

TEST(AppleScriptReplies, MusicStatus)
{
    EXPECT_EQ(parseMusicStatus("\t\t\tfalse"), MusicStatus());
    EXPECT_EQ(parseMusicStatus(" A\tB\tC\ttrue \n"), (MusicStatus { "A", "B", "C", true }));
    EXPECT_EQ(parseMusicStatus("A\tB"), (MusicStatus { "A", "B", "", false }));
    EXPECT_EQ(parseMusicStatus("A\tB\tC\tTrue"), (MusicStatus { "A", "B", "C", false }));
}
