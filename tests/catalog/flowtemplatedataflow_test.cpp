#include "catalog/templates/flowtemplate.h"
#include "model/payload.h"
#include "model/templateresolver.h"
#include "model/workflow.h"
#include "support/builtinregistryscope.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

std::unique_ptr<Workflow> build(const char* id)
{
    for (const FlowTemplate& entry : FlowTemplate::builtIn()) {
        if (entry.id == QLatin1String(id))
            return entry.builder();
    }
    ADD_FAILURE() << "no template " << id;
    return nullptr;
}

WorkflowNodePtr nodeOfType(const Workflow& flow, const char* typeID)
{
    for (const WorkflowNodePtr& node : flow.nodes()) {
        if (node->typeID() == QLatin1String(typeID))
            return node;
    }
    return nullptr;
}

QString configText(const WorkflowNodePtr& node, const char* key)
{
    return node->config().value(QString::fromLatin1(key)).stringValue().value_or(QString());
}

// The payload keys a node reads when it runs: the first piece of every
// placeholder path in its texts, of a condition's field, of every
// PAYLOAD_<key> variable a script names, and the filePath from which the move
// and trash actions take their file.
QSet<QString> keysRead(const WorkflowNode& node)
{
    static const QRegularExpression placeholder(QStringLiteral("\\{\\{([^}]+)\\}\\}"));
    static const QRegularExpression environment(QStringLiteral("\\$\\{?PAYLOAD_([A-Za-z0-9_]+)"));
    const auto firstPiece = [](const QString& path) { return path.trimmed().section(QLatin1Char('.'), 0, 0); };

    QSet<QString> keys;
    const AnyCodable::Map& config = node.config();
    for (auto it = config.cbegin(); it != config.cend(); ++it) {
        const std::optional<QString> text = it.value().stringValue();
        if (!text)
            continue;
        if (node.typeID() == QLatin1String("action.script") && it.key() == QLatin1String("script")) {
            for (const auto& match : environment.globalMatch(*text))
                keys.insert(match.captured(1));
            continue;
        }
        for (const auto& match : placeholder.globalMatch(*text)) {
            const QString path = match.captured(1).trimmed();
            if (path != QLatin1String("payload"))
                keys.insert(firstPiece(path));
        }
    }
    if (node.typeID() == QLatin1String("condition.compare"))
        keys.insert(firstPiece(config.value(QStringLiteral("field")).stringValue().value_or(QString())));
    if (node.typeID() == QLatin1String("action.move_file")
        || (node.typeID() == QLatin1String("action.move_trash")
            && config.value(QStringLiteral("filePath")).stringValue().value_or(QString()).isEmpty()))
        keys.insert(QStringLiteral("filePath"));
    keys.remove(QString());
    return keys;
}

// Keys some node reads that no node upstream of it declares as an output, as
// "type:key" joined by blanks.
std::string unsuppliedKeys(const Workflow& flow)
{
    QStringList missing;
    for (const WorkflowNodePtr& node : flow.nodes()) {
        QSet<QString> offered;
        for (const PayloadVariable& variable : flow.availableVariables(node->id()))
            offered.insert(variable.key);
        for (const QString& key : keysRead(*node)) {
            if (!offered.contains(key))
                missing << node->typeID() + QLatin1Char(':') + key;
        }
    }
    missing.sort();
    return missing.join(QLatin1Char(' ')).toStdString();
}

struct ScriptRun {
    int exitCode = -1;
    QString output; // trimmed, as the script node reports it
    QString error;
};

// Runs a template script the way the script node does: the shell with "-c",
// and payload values as PAYLOAD_<key> environment variables.
ScriptRun runScript(const QString& script, const QMap<QString, QString>& payload, const QString& workingDirectory = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (auto it = payload.cbegin(); it != payload.cend(); ++it)
        environment.insert(QStringLiteral("PAYLOAD_") + it.key(), it.value());
    process.setProcessEnvironment(environment);
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), script});
    process.waitForFinished(-1);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()).trimmed(),
            QString::fromUtf8(process.readAllStandardError()).trimmed()};
}

bool writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

class FlowTemplateDataFlowTest : public ::testing::Test {
protected:
    BuiltInRegistryScope m_scope;
};

TEST_F(FlowTemplateDataFlowTest, EveryKeyANodeReadsIsOfferedByANodeUpstream)
{
    for (const FlowTemplate& entry : FlowTemplate::builtIn()) {
        SCOPED_TRACE(entry.id.toStdString());
        const std::unique_ptr<Workflow> flow = entry.builder();
        EXPECT_EQ(unsuppliedKeys(*flow), "");
    }
}

TEST_F(FlowTemplateDataFlowTest, TheCheckCatchesKeysNoUpstreamNodeProduces)
{
    // The forms these flows must not use: a "payload." prefix, which paths do
    // not strip, and snake-case keys the triggers never write.
    const std::unique_ptr<Workflow> flow = build("smart-classifier");
    nodeOfType(*flow, "condition.compare")->setConfigValue(QStringLiteral("field"), QStringLiteral("payload.result"));
    nodeOfType(*flow, "action.notification")
        ->setConfigValue(QStringLiteral("body"), QStringLiteral("{{result}}: {{file_path}}"));
    const std::unique_ptr<Workflow> organizer = build("download-organizer");
    nodeOfType(*organizer, "action.script")
        ->setConfigValue(QStringLiteral("script"), QStringLiteral("echo \"$PAYLOAD_file_path\""));

    EXPECT_EQ(unsuppliedKeys(*flow), "action.notification:file_path condition.compare:payload");
    EXPECT_EQ(unsuppliedKeys(*organizer), "action.script:file_path");
}

TEST_F(FlowTemplateDataFlowTest, BuildWatcherReportsOnlyFailedBuilds)
{
    // The script node fails on a non-zero exit, so the script must succeed
    // either way and hand the condition the log of a failed build only.
    const std::unique_ptr<Workflow> flow = build("build-watcher");
    const QString script = configText(nodeOfType(*flow, "action.script"), "script");

    struct Case {
        const char* name;
        QByteArray makefile;
        bool reported;
    };
    const Case cases[] = {
        {"successful build", "build:\n\t@echo compiled fine\n", false},
        {"failed build", "build:\n\t@echo missing semicolon; exit 2\n", true},
        {"no build target", "other:\n\t@true\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir project;
        ASSERT_TRUE(project.isValid());
        ASSERT_TRUE(writeFile(project.filePath(QStringLiteral("Makefile")), c.makefile));
        const ScriptRun run = runScript(script, {{"filePath", project.filePath(QStringLiteral("main.c"))}},
                                        project.path());
        EXPECT_EQ(run.exitCode, 0) << run.error.toStdString();
        EXPECT_EQ(!run.output.isEmpty(), c.reported) << run.output.toStdString();
        if (c.reported)
            EXPECT_TRUE(run.output.startsWith(QLatin1String("Build exited with status 2"))) << run.output.toStdString();
    }
}

TEST_F(FlowTemplateDataFlowTest, NoteForwarderLeavesTheNoteForTheMoveToRenameAndFile)
{
    const std::unique_ptr<Workflow> flow = build("hazel-txt-to-obsidian");
    QTemporaryDir inbox;
    ASSERT_TRUE(inbox.isValid());
    const QString note = inbox.filePath(QStringLiteral("meeting notes.txt"));
    ASSERT_TRUE(writeFile(note, "agenda"));

    const ScriptRun run = runScript(configText(nodeOfType(*flow, "action.script"), "script"),
                                    {{"fileName", "meeting notes.txt"}, {"filePath", note}});
    ASSERT_EQ(run.exitCode, 0) << run.error.toStdString();
    EXPECT_EQ(run.output, QStringLiteral("meeting notes.md"));
    EXPECT_TRUE(QFile::exists(note)) << "the move takes the note from filePath, so it must still be there";

    const Payload payload{{"filePath", PayloadValue::file(note)},
                          {"output", PayloadValue::parsingJSON(run.output)}};
    EXPECT_EQ(resolveTemplate(configText(nodeOfType(*flow, "action.move_file"), "destination"), payload),
              QStringLiteral("~/Documents/Obsidian/Inbox/meeting notes.md"));
}

TEST_F(FlowTemplateDataFlowTest, DiskImageInstallFailsWhenNothingMounts)
{
    // A failing script stops the flow before Move to Trash.
    if (QFile::exists(QStringLiteral("/usr/bin/hdiutil")))
        GTEST_SKIP() << "a disk-image tool is installed here";
    const std::unique_ptr<Workflow> flow = build("hazel-install-dmg");
    QTemporaryDir downloads;
    ASSERT_TRUE(downloads.isValid());
    const QString image = downloads.filePath(QStringLiteral("Tool.dmg"));
    ASSERT_TRUE(writeFile(image, "not an image"));

    const ScriptRun run =
        runScript(configText(nodeOfType(*flow, "action.script"), "script"), {{"filePath", image}, {"fileName", "Tool.dmg"}});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.error.contains(QStringLiteral("Could not mount ") + image)) << run.error.toStdString();
}

TEST_F(FlowTemplateDataFlowTest, PhotoImportPassesThePathAsAnArgument)
{
    // The script runner is swapped for a recorder, so the test sees exactly
    // the program text and the arguments the runner would get.
    const std::unique_ptr<Workflow> flow = build("hazel-images-to-photos");
    const QString script = configText(nodeOfType(*flow, "action.script"), "script");
    ASSERT_TRUE(script.startsWith(QLatin1String("/usr/bin/osascript ")));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString recorder = dir.filePath(QStringLiteral("record"));
    ASSERT_TRUE(writeFile(recorder, "#!/bin/bash\nprintf '%s\\n' \"$@\" > \"$0.args\"\ncat > \"$0.program\"\n"));
    ASSERT_TRUE(QFile::setPermissions(recorder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

    const QString hostile =
        dir.filePath(QStringLiteral("x\" & (do shell script \"touch $HOME/pwned\") & \"`id`$(id).jpg"));
    QString recorded = script;
    recorded.replace(QStringLiteral("/usr/bin/osascript"), recorder);
    const ScriptRun run = runScript(recorded, {{"filePath", hostile}});
    ASSERT_EQ(run.exitCode, 0) << run.error.toStdString();

    QFile args(recorder + QStringLiteral(".args"));
    QFile program(recorder + QStringLiteral(".program"));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(args.readAll()), QStringLiteral("-\n") + hostile + QLatin1Char('\n'));
    EXPECT_EQ(QString::fromUtf8(program.readAll()),
              QStringLiteral("on run argv\n  tell application \"Photos\"\n    import POSIX file (item 1 of argv)\n"
                             "  end tell\nend run\n"));
}

TEST_F(FlowTemplateDataFlowTest, WebhookForwardsTheModelAnswerAsValidJSON)
{
    const std::unique_ptr<Workflow> flow = build("webhook-handler");
    // The prompt node accepts only a JSON object as its answer.
    const QJsonDocument schema =
        QJsonDocument::fromJson(configText(nodeOfType(*flow, "ai.prompt"), "outputSchema").toUtf8());
    EXPECT_TRUE(schema.isObject());

    const QString body = configText(nodeOfType(*flow, "action.api_request"), "body");
    const char* const answers[] = {
        "{\"summary\": \"He said \\\"ship it\\\"\\nthen left\", \"path\": \"a/b\\\\c\"}",
        "```json\n{\"event\": \"push\", \"commits\": [1, 2]}\n```",
    };
    for (const char* answer : answers) {
        SCOPED_TRACE(answer);
        const PayloadValue result = PayloadValue::parsingJSON(QString::fromUtf8(answer));
        ASSERT_EQ(result.type(), PayloadValue::Type::Json);
        const QString sent = resolveTemplate(body, Payload{{"result", result}});
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(sent.toUtf8(), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << sent.toStdString();
        EXPECT_EQ(document.object().keys(), QStringList({"summary"}));
        EXPECT_EQ(document.object().value(QStringLiteral("summary")).toObject(),
                  QJsonDocument::fromJson(PayloadValue::strippingCodeFences(QString::fromUtf8(answer)).toUtf8()).object());
    }
}

} // namespace
