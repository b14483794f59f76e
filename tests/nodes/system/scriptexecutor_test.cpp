#include "nodes/system/scriptexecutor.h"

#include "engine/executionerror.h"
#include "nodes/system/systemactionsupport.h"
#include "nodes/system/systemtestsupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace {

const QStringList interpreters { QStringLiteral("/bin/bash"), QStringLiteral("/bin/zsh"), QStringLiteral("/usr/bin/python3") };

Payload runScript(const QString& shell, const QString& script, const Payload& input = {})
{
    TestRunContext run;
    ScriptExecutor executor;
    const NodeOutput output = executor.execute(
        systemNode(QStringLiteral("action.script"), { { "shell", shell }, { "script", script } }), input, *run.context);
    return *output.as<Payload>();
}

// The script that prints one environment variable, in each interpreter.
QString printVariable(const QString& shell, const QString& name)
{
    if (shell.endsWith(QLatin1String("python3")))
        return QStringLiteral("import os,sys; sys.stdout.write(os.environ.get('%1', '<unset>'))").arg(name);
    return QStringLiteral("printenv '%1' || printf '<unset>'").arg(name);
}

} // namespace

TEST(ScriptExecutor, HandsEveryPayloadEntryToTheScriptInItsEnvironment)
{
    const Payload input {
        { "count", PayloadValue::number(3) },
        { "ratio", PayloadValue::number(0.25) },
        { "ok", PayloadValue::boolean(true) },
        { "tags", PayloadValue::array({ PayloadValue::string("x"), PayloadValue::string("y") }) },
        { "meta", PayloadValue::json({ { "b", PayloadValue::number(1) }, { "a", PayloadValue::string("p/q") } }) },
        { "file", PayloadValue::file("/tmp/in put.txt") },
        { "blob", PayloadValue::blobRef("/tmp/blob.bin", 42) },
        { "nothing", PayloadValue::null() },
        { "_eval.result", PayloadValue::number(3) },
        { "user name", PayloadValue::string("Ann $HOME `id`") },
        { "a=b", PayloadValue::string("refused key") },
        { "nul", PayloadValue::string(QStringLiteral("cut") + QChar(0) + QStringLiteral("short")) },
        { "PATH", PayloadValue::string("not the path") },
    };
    struct Case {
        QString variable;
        QString expected;
    };
    const Case cases[] = {
        { "PAYLOAD_count", "3.0" },
        { "PAYLOAD_ratio", "0.25" },
        { "PAYLOAD_ok", "true" },
        { "PAYLOAD_tags", "[\"x\",\"y\"]" },
        { "PAYLOAD_meta", "{\"a\":\"p/q\",\"b\":1}" },
        { "PAYLOAD_file", "/tmp/in put.txt" },
        { "PAYLOAD_blob", "/tmp/blob.bin" },
        { "PAYLOAD_nothing", "<unset>" },
        // No "_eval" entry: the dotted key is read directly, a number as its preview.
        { "PAYLOAD__eval.result", "3" },
        { "PAYLOAD_user name", "Ann $HOME `id`" },
        { "PAYLOAD_a", "<unset>" },
        { "PAYLOAD_nul", "<unset>" },
        { "PAYLOAD_PATH", "not the path" },
    };
    for (const QString& shell : interpreters) {
        for (const Case& c : cases) {
            const Payload output = runScript(shell, printVariable(shell, c.variable), input);
            // The script echoes the text back, so JSON texts come back as values.
            EXPECT_EQ(output.data.value("output"), PayloadValue::parsingJSON(c.expected))
                << shell.toStdString() << " " << c.variable.toStdString();
        }
    }
    // The interpreter still finds its programs: PATH itself is untouched.
    EXPECT_EQ(runScript("/bin/bash", "command -v printenv >/dev/null && echo found", input).data.value("output"),
              PayloadValue::string("found"));
}

TEST(ScriptExecutor, PayloadVariablesNeverNameAnotherVariable)
{
    const Payload input { { "X=1 Y", PayloadValue::string("v") }, { QStringLiteral("k") + QChar(0), PayloadValue::string("v") },
                          { "fine", PayloadValue::string("v") } };
    const QHash<QString, QString> variables = ScriptExecutor::payloadVariables(input);
    EXPECT_EQ(variables.keys(), QStringList { "PAYLOAD_fine" });
}

TEST(ScriptExecutor, OutputIsReadAsJsonWhenItIsJson)
{
    struct Case {
        QString shell;
        QString script;
        PayloadValue expected;
    };
    const PayloadValue object = PayloadValue::json({ { "n", PayloadValue::number(1) } });
    const Case cases[] = {
        { "/bin/bash", "echo '{\"n\": 1}'", object },
        { "/bin/zsh", "printf '```json\\n{\"n\": 1}\\n```\\n'", object },
        { "/usr/bin/python3", "print('[1, \"a\"]')", PayloadValue::array({ PayloadValue::number(1), PayloadValue::string("a") }) },
        { "/bin/bash", "echo '   word   '", PayloadValue::string("word") },
        { "/bin/bash", "", PayloadValue::string("") },
        // Braces in the script are the interpreter's, never placeholders.
        { "/bin/bash", "echo '{{payload}}'", PayloadValue::string("{{payload}}") },
        { "/bin/bash", "printf 'ok\\377'", PayloadValue::string("") },
    };
    for (const Case& c : cases) {
        const Payload output = runScript(c.shell, c.script, { { "in", PayloadValue::string("dropped") } });
        EXPECT_EQ(output.data.value("output"), c.expected) << c.script.toStdString();
        EXPECT_EQ(output.data.value("exitCode"), PayloadValue::number(0));
        EXPECT_EQ(output.size(), 2) << "only output and exitCode";
    }
}

TEST(ScriptExecutor, ANonZeroExitFailsWithTheErrorText)
{
    for (const QString& shell : interpreters) {
        const QString script = shell.endsWith(QLatin1String("python3"))
            ? QStringLiteral("import sys; print('out'); sys.stderr.write('  bad thing\\n'); sys.exit(3)")
            : QStringLiteral("echo out; echo '  bad thing' >&2; exit 3");
        try {
            runScript(shell, script);
            ADD_FAILURE() << "no error";
        } catch (const ExecutionError& error) {
            EXPECT_EQ(error.errorDescription(), QStringLiteral("Script failed (exit 3): bad thing")) << shell.toStdString();
        }
    }
}

TEST(ScriptExecutor, DefaultsAndAMissingInterpreter)
{
    TestRunContext run;
    ScriptExecutor executor;
    // No shell, or a shell that is not text: bash.
    for (const AnyCodable& shell : { AnyCodable(), AnyCodable(7) }) {
        AnyCodable::Map config { { "script", "echo $BASH_VERSION | cut -c1" } };
        if (!shell.isNull())
            config.insert("shell", shell);
        const NodeOutput output = executor.execute(systemNode("action.script", config), {}, *run.context);
        EXPECT_FALSE(output.as<Payload>()->data.value("output").text().isEmpty());
    }
    for (const QString& shell : { QStringLiteral("/no/such/shell"), QString() }) {
        try {
            executor.execute(systemNode("action.script", { { "shell", shell }, { "script", "true" } }), {}, *run.context);
            ADD_FAILURE() << "no error";
        } catch (const SystemActionError& error) {
            EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith("Could not start")) << error.what();
        }
    }
}

TEST(ScriptExecutor, AMegabyteOnEachStreamDoesNotStall)
{
    const Payload output = runScript("/usr/bin/python3",
        "import sys; sys.stderr.write('e' * 1048576); sys.stdout.write('[' + ','.join(['1'] * 524288) + ']')");
    EXPECT_EQ(output.data.value("output").arrayData().size(), 524288);
}

TEST(ScriptExecutor, CancellingTheRunStopsALoopingScript)
{
    QTemporaryDir folder;
    const QString ready = folder.filePath("ready");
    TestRunContext run;
    ScriptExecutor executor;
    std::thread canceller([&] {
        QDeadlineTimer deadline(10000);
        while (QFile(ready).size() == 0 && !deadline.hasExpired())
            QThread::yieldCurrentThread();
        run.cancel();
    });
    try {
        executor.execute(systemNode("action.script", { { "script", QStringLiteral("echo x > '%1'; while :; do :; done").arg(ready) } }),
                         {}, *run.context);
        ADD_FAILURE() << "the script was not stopped";
    } catch (const ExecutionError& error) {
        EXPECT_EQ(error.errorCase(), ExecutionError::Case::Cancelled);
    }
    canceller.join();
}
