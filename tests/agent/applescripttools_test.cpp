#include "agent/applescripttools.h"
#include "platform/applescriptrunner.h"
#include "support/runtool.h"

#include <gtest/gtest.h>

#include <mutex>

namespace {

// Answers each script with the next scripted reply and keeps the scripts.
class FakeAppleScriptRunner final : public AppleScriptRunner {
public:
    std::expected<QString, AppleScriptFailure> run(const QString& source, std::stop_token) const override
    {
        std::lock_guard lock(m_mutex);
        m_sources.append(source);
        if (m_replies.isEmpty())
            return QString();
        return m_replies.takeFirst();
    }
    void reply(std::expected<QString, AppleScriptFailure> answer) { m_replies.append(std::move(answer)); }
    QStringList sources() const
    {
        std::lock_guard lock(m_mutex);
        return m_sources;
    }

private:
    mutable std::mutex m_mutex;
    mutable QList<std::expected<QString, AppleScriptFailure>> m_replies;
    mutable QStringList m_sources;
};

AppleScriptFailure scriptFailure(const QString& standardError)
{
    AppleScriptFailure failure;
    failure.kind = AppleScriptFailure::Kind::ScriptFailed;
    failure.exitStatus = 1;
    failure.message = standardError.isEmpty() ? QStringLiteral("AppleScript failed with exit code 1") : standardError;
    failure.standardError = standardError;
    return failure;
}

} // namespace

TEST(AppleNotesTool, ScriptsMatchTheirFixedTextByteForByte)
{
    const QString tricky = QStringLiteral("A \"q\" \\ b\nc");
    const QString e = QStringLiteral("A \\\"q\\\" \\\\ b\\nc");
    EXPECT_EQ(appleScriptEscape(tricky), e);

    EXPECT_EQ(AppleNotesTool::createScript(tricky, "<b>x</b>", "Notes"),
              "tell application \"Notes\"\n    tell default account\n        set targetFolder to missing value\n        try\n            set targetFolder to folder \""
              "Notes"
              "\"\n        end try\n        if targetFolder is missing value then\n            set targetFolder to (make new folder with properties {name:\""
              "Notes"
              "\"})\n        end if\n        set newNote to make new note at targetFolder with properties {name:\""
              + e + "\", body:\"" + "<b>x</b>"
              + "\"}\n        return id of newNote\n    end tell\nend tell");
    EXPECT_EQ(AppleNotesTool::appendScript("T", "B"),
              "tell application \"Notes\"\n    set matchingNotes to every note whose name is \""
              "T"
              "\"\n    if (count of matchingNotes) is 0 then\n        error \"No note found with name: "
              "T"
              "\"\n    end if\n    set targetNote to item 1 of matchingNotes\n    set currentBody to body of targetNote\n    set body of targetNote to currentBody & \"<br>\" & \""
              "B"
              "\"\n    return name of targetNote\nend tell");
    EXPECT_EQ(AppleNotesTool::replaceScript("T", "B"),
              "tell application \"Notes\"\n    set matchingNotes to every note whose name is \""
              "T"
              "\"\n    if (count of matchingNotes) is 0 then\n        error \"No note found with name: "
              "T"
              "\"\n    end if\n    set targetNote to item 1 of matchingNotes\n    set body of targetNote to \""
              "B"
              "\"\n    return name of targetNote\nend tell");
    const QString searchTail =
        "\n    repeat with i from 1 to noteCount\n        set n to item i of matchingNotes\n        set noteTitle to name of n\n        set noteSnippet to plaintext of n\n        if length of noteSnippet > 200 then\n            set noteSnippet to text 1 thru 200 of noteSnippet\n        end if\n        set noteFolder to \"\"\n        try\n            set noteFolder to name of container of n\n        end try\n        set resultList to resultList & noteTitle & \" | \" & noteFolder & \" | \" & noteSnippet & \"\\n\"\n    end repeat\n    return resultList\nend tell";
    EXPECT_EQ(AppleNotesTool::searchScript("q", "", 5),
              "tell application \"Notes\"\n    "
              "set matchingNotes to every note whose name contains \"q\""
              "\n    set resultList to \"\"\n    set noteCount to count of matchingNotes\n    if noteCount > "
              "5 then set noteCount to 5"
              + searchTail);
    EXPECT_EQ(AppleNotesTool::searchScript("q", "F", 3),
              "tell application \"Notes\"\n    "
              "set targetFolder to missing value\ntry\n    set targetFolder to folder \""
              "F"
              "\" of default account\nend try\nif targetFolder is not missing value then\n    set matchingNotes to every note of targetFolder whose name contains \""
              "q"
              "\"\nelse\n    set matchingNotes to every note whose name contains \""
              "q"
              "\"\nend if"
              "\n    set resultList to \"\"\n    set noteCount to count of matchingNotes\n    if noteCount > "
              "3 then set noteCount to 3"
              + searchTail);
}

TEST(AppleNotesTool, ActionsParseTheRunnersOutput)
{
    auto runner = std::make_shared<FakeAppleScriptRunner>();
    const AppleNotesTool tool(runner);
    runner->reply(QStringLiteral("x-coredata://note/p1\n"));
    EXPECT_EQ(runTool(tool, { { "action", "create" }, { "title", "A \"q\"" } }),
              "Created note \"A \"q\"\" in folder \"Notes\" (id: x-coredata://note/p1)");
    runner->reply(QStringLiteral("Groceries\n"));
    EXPECT_EQ(runTool(tool, { { "action", "append" }, { "title", "Groceries" }, { "body", "<li>milk</li>" } }),
              "Appended to note \"Groceries\"");
    runner->reply(QStringLiteral("Groceries\n"));
    EXPECT_EQ(runTool(tool, { { "action", "replace" }, { "title", "Groceries" }, { "body", "<p>new</p>" } }),
              "Replaced body of note \"Groceries\"");
    runner->reply(QStringLiteral("One | Notes | first\nTwo | Work | line one\nline two\nThree |  | x\n"));
    EXPECT_EQ(runTool(tool, { { "action", "search" }, { "query", "o" } }),
              "Found 4 note(s):\nOne | Notes | first\nTwo | Work | line one\nline two\nThree |  | x");
    runner->reply(QStringLiteral("\n"));
    EXPECT_EQ(runTool(tool, { { "action", "search" }, { "query", "zz" }, { "limit", 0 } }), "No notes found matching \"zz\"");
    runTool(tool, { { "action", "search" }, { "query", "zz" }, { "limit", 3.5 } });
    runTool(tool, { { "action", "search" }, { "query", "zz" }, { "limit", "3" } });
    const QStringList sources = runner->sources();
    ASSERT_EQ(sources.size(), 7);
    EXPECT_TRUE(sources[4].contains("if noteCount > 0 then set noteCount to 0"));
    EXPECT_TRUE(sources[5].contains("if noteCount > 5 then set noteCount to 5"));
    EXPECT_TRUE(sources[6].contains("if noteCount > 5 then set noteCount to 5"));

    runner->reply(std::unexpected(scriptFailure("execution error: No note found with name: Gone (-2700)")));
    EXPECT_EQ(runTool(tool, { { "action", "append" }, { "title", "Gone" }, { "body", "x" } }),
              "THROWN: Tool failed: execution error: No note found with name: Gone (-2700)");
    runner->reply(std::unexpected(scriptFailure("")));
    EXPECT_EQ(runTool(tool, { { "action", "create" }, { "title", "T" } }), "THROWN: Tool failed: AppleScript failed");

    struct Refusal {
        ToolArguments arguments;
        const char* expected;
    };
    const Refusal refusals[] = {
        { {}, "THROWN: Invalid arguments: Missing required parameter: action" },
        { { { "action", "Create" } },
          "THROWN: Invalid arguments: Unknown action 'Create'. Use 'create', 'append', 'replace', or 'search'." },
        { { { "action", "create" }, { "title", "" } }, "THROWN: Invalid arguments: Missing required parameter: title" },
        { { { "action", "append" }, { "body", "x" } },
          "THROWN: Invalid arguments: Missing required parameter: title (name of the note to append to)" },
        { { { "action", "append" }, { "title", "T" }, { "body", "" } },
          "THROWN: Invalid arguments: Missing required parameter: body (content to append)" },
        { { { "action", "replace" }, { "body", "x" } },
          "THROWN: Invalid arguments: Missing required parameter: title (name of the note to replace)" },
        { { { "action", "replace" }, { "title", "T" } },
          "THROWN: Invalid arguments: Missing required parameter: body (new content to replace with)" },
        { { { "action", "search" } }, "THROWN: Invalid arguments: Missing required parameter: query" },
    };
    for (const Refusal& r : refusals)
        EXPECT_EQ(runTool(tool, r.arguments), r.expected);
    EXPECT_EQ(runner->sources().size(), 9); // refusals start no script
}

TEST(AppleRemindersTool, ScriptsMatchTheirFixedTextByteForByte)
{
    const QString lookup = "tell application \"Reminders\"\n    set targetList to missing value\n    try\n        set targetList to list \"";
    EXPECT_EQ(AppleRemindersTool::createScript("Work", "Call \"Bo\"", "n", 5, "4/10/2026 3:00:00 PM"),
              lookup + "Work"
                  + "\"\n    end try\n    if targetList is missing value then\n        set targetList to (make new list with properties {name:\""
                  + "Work" + "\"})\n    end if\n    set newReminder to make new reminder at targetList with properties {"
                  + "name:\"Call \\\"Bo\\\"\", body:\"n\", priority:5" + "}"
                  + "\n    try\n        set due date of newReminder to date \"" + "4/10/2026 3:00:00 PM" + "\"\n    end try"
                  + "\n    return id of newReminder\nend tell");
    EXPECT_TRUE(AppleRemindersTool::createScript("R", "T", "", 0, "").endsWith(
        "with properties {name:\"T\"}\n    return id of newReminder\nend tell"));
    EXPECT_TRUE(AppleRemindersTool::createScript("R", "T", "", -2, "").contains("{name:\"T\"}"));
    EXPECT_TRUE(AppleRemindersTool::createScript("R", "T", "", 3, "").contains("{name:\"T\", priority:3}"));

    const QString requiring = lookup + "Home" + "\"\n    end try\n    if targetList is missing value then\n        error \"List not found: " + "Home";
    EXPECT_EQ(AppleRemindersTool::listScript("Home", true, 10),
              requiring
                  + "\"\n    end if\n    set resultList to \"\"\n    set reminderCount to 0\n    repeat with r in (every reminder in targetList)\n        if completed of r is "
                  + "true"
                  + " then\n            set reminderName to name of r\n            set reminderDue to \"\"\n            try\n                set reminderDue to (due date of r as text)\n            end try\n            set reminderPriority to priority of r\n            set resultList to resultList & reminderName & (ASCII character 31) & reminderDue & (ASCII character 31) & reminderPriority & (ASCII character 30)\n            set reminderCount to reminderCount + 1\n            if reminderCount is "
                  + "10" + " then exit repeat\n        end if\n    end repeat\n    return resultList\nend tell");
    EXPECT_EQ(AppleRemindersTool::markCompleteScript("Home", "Milk", false),
              requiring
                  + "\"\n    end if\n    set matchingReminders to (every reminder in targetList whose name is \""
                  + "Milk" + "\")\n    if (count of matchingReminders) is 0 then\n        error \"No reminder found with name: "
                  + "Milk"
                  + "\"\n    end if\n    set targetReminder to item 1 of matchingReminders\n    set completed of targetReminder to "
                  + "false" + "\n    return name of targetReminder\nend tell");
    EXPECT_EQ(AppleRemindersTool::listListsScript(),
              "tell application \"Reminders\"\n    set listNames to name of every list\n    set output to \"\"\n    repeat with n in listNames\n        set output to output & n & \"\\n\"\n    end repeat\n    return output\nend tell");
}

TEST(AppleRemindersTool, ActionsParseTheRunnersOutput)
{
    auto runner = std::make_shared<FakeAppleScriptRunner>();
    const AppleRemindersTool tool(runner);
    struct Case {
        ToolArguments arguments;
        QString output;
        QString expected;
    };
    const QString unit(QChar(31));
    const QString record(QChar(30));
    const Case cases[] = {
        { { { "action", "create" }, { "title", "Call" }, { "priority", 5 }, { "dueDate", "4/10/2026 3:00:00 PM" } },
          "x-apple-reminder://1\n",
          "Created reminder \"Call\" in list \"Reminders\" due 4/10/2026 3:00:00 PM (medium priority) (id: x-apple-reminder://1)" },
        { { { "action", "create" }, { "title", "Call" }, { "priority", 3 }, { "list", "Work" } }, "id2",
          "Created reminder \"Call\" in list \"Work\" (id: id2)" },
        { { { "action", "list" } }, "", "No incomplete reminders found in list \"Reminders\"" },
        { { { "action", "list" }, { "completed", true }, { "list", "Home" } },
          QStringLiteral("Milk") + unit + "Friday, 4 April 2026 at 09:00:00" + unit + "1" + record + "Eggs" + unit + unit + "7" + record
              + "Bread" + unit + unit + "0" + record + "Tea" + unit + unit + "5" + record + "\n",
          "Found 4 completed reminder(s) in \"Home\":\n- Milk (due: Friday, 4 April 2026 at 09:00:00) [HIGH]\n- Eggs [LOW]\n- Bread\n- Tea [MEDIUM]" },
        { { { "action", "mark_complete" }, { "title", "Milk" } }, "Milk\n",
          "Marked reminder \"Milk\" as complete in list \"Reminders\"" },
        { { { "action", "mark_complete" }, { "title", "Milk" }, { "completed", false } }, "Milk",
          "Marked reminder \"Milk\" as incomplete in list \"Reminders\"" },
        { { { "action", "list_lists" } }, "Home\nWork\nErrands\n",
          "Available reminder lists (3):\n- Home\n- Work\n- Errands" },
        { { { "action", "list_lists" } }, "\n", "No reminder lists found" },
        { { { "action", "List" } }, "",
          "THROWN: Invalid arguments: Unknown action 'List'. Use 'create', 'list', 'mark_complete', or 'list_lists'." },
        { { { "action", "create" } }, "", "THROWN: Invalid arguments: Missing required parameter: title" },
    };
    for (const Case& c : cases) {
        runner->reply(c.output);
        EXPECT_EQ(runTool(tool, c.arguments), c.expected);
    }
    EXPECT_TRUE(runner->sources()[1].contains("{name:\"Call\", priority:3}"));
    EXPECT_TRUE(runner->sources()[2].contains("if reminderCount is 10 then exit repeat"));

    auto unavailable = std::make_shared<FakeAppleScriptRunner>();
    unavailable->reply(std::unexpected(AppleScriptFailure { AppleScriptFailure::Kind::Unavailable, 1,
                                                            SystemAppleScriptRunner::unavailableMessage(), {} }));
    EXPECT_EQ(runTool(AppleRemindersTool(unavailable), { { "action", "list_lists" } }),
              "THROWN: Tool failed: " + SystemAppleScriptRunner::unavailableMessage());
}
