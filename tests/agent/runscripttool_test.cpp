#include "agent/runscripttool.h"
#include "engine/executionerror.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>

namespace {

QString run(const ToolArguments& arguments, std::stop_token stop = {})
{
    try {
        return RunScriptTool().execute(arguments, stop);
    } catch (const std::exception& error) {
        return QStringLiteral("THROWN: ") + QString::fromUtf8(error.what());
    }
}

const QString kBlocked = QStringLiteral("' is blocked \u2014 use a single command per invocation");

} // namespace

TEST(RunScriptTool, RefusesBlockedFirstWordsAndChainingBeforeAnythingStarts)
{
    struct Case {
        const char* script;
        QString expected; // empty: passes the check
    };
    const Case cases[] = {
        { "ls -la ~", {} },
        { "rm -rf build", "Refused command: argv[0] 'rm' is in the blocked list" },
        { "/bin/rm -rf build", {} },
        { "RM x", {} },
        { "  \n sudo ls", "Refused command: argv[0] 'sudo' is in the blocked list" },
        { "rm a; rm b", "Refused command: argv[0] 'rm' is in the blocked list" },
        { "ls; pwd", "Refused command: shell metacharacter ';" + kBlocked },
        { "ls && pwd", "Refused command: shell metacharacter '&&" + kBlocked },
        { "ls || pwd", "Refused command: shell metacharacter '||" + kBlocked },
        { "echo `id`", "Refused command: shell metacharacter '`" + kBlocked },
        { "echo $(id)", "Refused command: shell metacharacter '$(" + kBlocked },
        { "ls && pwd; id", "Refused command: shell metacharacter ';" + kBlocked },
        { "echo 'a;b'", "Refused command: shell metacharacter ';" + kBlocked },
        { "ls | wc -l > out & echo $HOME", {} },
    };
    for (const Case& c : cases) {
        QString outcome;
        try {
            RunScriptTool::validate(QString::fromUtf8(c.script));
        } catch (const AgentToolError& error) {
            EXPECT_EQ(error.errorCase(), AgentToolError::Case::executionFailed);
            outcome = error.text();
        }
        EXPECT_EQ(outcome, c.expected) << c.script;
    }
}

TEST(RunScriptTool, RunsRealInterpretersAndReportsTheirEnd)
{
    QTemporaryDir temp;
    const QString marker = temp.filePath("started");
    struct Case {
        ToolArguments arguments;
        QString expected;
    };
    const Case cases[] = {
        { { { "script", "echo hello" } }, "hello" },
        { { { "script", "echo $ZSH_VERSION | cut -c1" }, { "shell", "/bin/zsh" } }, "5" },
        { { { "script", "print(6 * 7)" }, { "shell", "/usr/bin/python3" } }, "42" },
        { { { "script", "" } }, "(no output)" },
        { { { "script", "echo only-errors >&2" } }, "(no output)" },
        { { { "script", "echo done\necho boom >&2\nexit 2" } },
          "THROWN: Tool failed: Script exited with code 2\nSTDERR: boom\nSTDOUT: done" },
        { { { "script", "exit 3" } }, "THROWN: Tool failed: Script exited with code 3" },
        { { { "script", "kill -9 $$" } }, "THROWN: Tool failed: Script exited with code 9" },
        { { { "script", "import sys\nsys.exit('bad')" }, { "shell", "/usr/bin/python3" } },
          "THROWN: Tool failed: Script exited with code 1\nSTDERR: bad" },
        { {}, "THROWN: Invalid arguments: Missing required parameter: script" },
        { { { "script", 5 } }, "THROWN: Invalid arguments: Missing required parameter: script" },
        { { { "script", "touch " + marker }, { "shell", "/usr/bin/env" } },
          "THROWN: Invalid arguments: Unsupported shell '/usr/bin/env'. Use /bin/bash, /bin/zsh or /usr/bin/python3." },
        { { { "script", "echo x" }, { "shell", "/bin/sh" } },
          "THROWN: Invalid arguments: Unsupported shell '/bin/sh'. Use /bin/bash, /bin/zsh or /usr/bin/python3." },
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.arguments), c.expected) << c.arguments.value("script").description().toStdString();
    EXPECT_FALSE(QFile::exists(marker));
}

TEST(RunScriptTool, CollectsLargeOutputAndCutsAtTwentyThousandCharacters)
{
    // 70,000 bytes: more than a pipe holds while the child still runs.
    EXPECT_EQ(run({ { "script", "head -c 70000 /dev/zero | tr '\\0' a" } }),
              QString(20000, 'a') + QStringLiteral("\n\n[Truncated \u2014 output is 70000 characters]"));
    EXPECT_EQ(run({ { "script", "print('a' * 20000)" }, { "shell", "/usr/bin/python3" } }), QString(20000, 'a'));
    EXPECT_EQ(run({ { "script", "print('a' * 20001)" }, { "shell", "/usr/bin/python3" } }),
              QString(20000, 'a') + QStringLiteral("\n\n[Truncated \u2014 output is 20001 characters]"));
}

TEST(RunScriptTool, CancelKillsABlockedChildAtOnce)
{
    QTemporaryDir temp;
    const QString fifo = temp.filePath("never");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    std::stop_source stop;
    QString outcome;
    // The child blocks reading a pipe nobody writes; only the stop ends it.
    std::thread runner([&] { outcome = run({ { "script", "read line < " + fifo } }, stop.get_token()); });
    // Wait until the child has opened its end: opening the writer succeeds then.
    QFile writer(fifo);
    ASSERT_TRUE(writer.open(QIODevice::WriteOnly));
    stop.request_stop();
    runner.join();
    EXPECT_EQ(outcome, "THROWN: Execution cancelled");
}
