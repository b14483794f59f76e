#include "catalog/templates/flowtemplate.h"
#include "model/payload.h"
#include "model/templateresolver.h"
#include "model/workflow.h"
#include "support/builtinregistryscope.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>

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
// and payload values as PAYLOAD_<key> environment variables, here over the
// given variables (a private HOME, a PATH with stand-in programs).
ScriptRun runScript(const QString& script, const QMap<QString, QString>& payload, const QString& workingDirectory = {},
                    const QMap<QString, QString>& variables = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        environment.insert(it.key(), it.value());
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

// The programs a shell script calls: the first word of every simple command
// (in lists, pipelines, command and process substitutions, and the bodies of
// if, while, for and case) after its variable assignments, and the word after
// find's -exec. Quoted text stays one word; comments, redirection targets and
// here-document bodies are skipped. Sorted, each once.
QStringList scriptCommands(const QString& script)
{
    struct Token {
        QString text;
        QChar separator; // null for a word
    };
    QList<Token> tokens;
    QStringList found;
    QString word;
    bool inWord = false;
    enum class Target { None, File, HereDocument } target = Target::None;
    QStringList hereDocuments;
    const auto endWord = [&] {
        if (inWord) {
            if (target == Target::HereDocument)
                hereDocuments << word;
            else if (target == Target::None)
                tokens.append({word, QChar()});
            target = Target::None;
        }
        word.clear();
        inWord = false;
    };
    const auto separator = [&](QChar c) {
        endWord();
        tokens.append({QString(), c});
    };
    // The text inside the bracket that opens at i; i ends on its partner.
    const auto enclosed = [&](qsizetype& i, QChar open, QChar close) {
        const qsizetype start = i + 1;
        for (int depth = 0; i < script.size(); ++i) {
            if (script[i] == open)
                ++depth;
            else if (script[i] == close && --depth == 0)
                break;
        }
        return script.mid(start, i - start);
    };
    // "$(...)" or "$((...))" starting at i (on the "$"): the commands of a
    // substitution are collected, arithmetic calls none.
    const auto substitution = [&](qsizetype& i) {
        ++i;
        const bool arithmetic = i + 1 < script.size() && script[i + 1] == u'(';
        const QString inner = enclosed(i, u'(', u')');
        if (!arithmetic)
            found << scriptCommands(inner);
        word += u'$';
        inWord = true;
    };
    const auto at = [&](qsizetype i) { return i < script.size() ? script[i] : QChar(); };

    for (qsizetype i = 0; i < script.size(); ++i) {
        const QChar c = script[i];
        if (c == u'\\') {
            if (at(i + 1) != u'\n')
                word += at(i + 1);
            inWord = inWord || at(i + 1) != u'\n';
            ++i;
        } else if (c == u'\'') {
            const qsizetype end = script.indexOf(u'\'', i + 1);
            word += script.mid(i + 1, end - i - 1);
            inWord = true;
            i = end < 0 ? script.size() : end;
        } else if (c == u'"') {
            inWord = true;
            for (++i; i < script.size() && script[i] != u'"'; ++i) {
                if (script[i] == u'\\')
                    word += at(++i);
                else if (script[i] == u'$' && at(i + 1) == u'(')
                    substitution(i);
                else
                    word += script[i];
            }
        } else if (c == u'$' && at(i + 1) == u'(') {
            substitution(i);
        } else if (c == u'$' && at(i + 1) == u'{') {
            ++i;
            word += u'$' + enclosed(i, u'{', u'}');
            inWord = true;
        } else if (c == u'`') {
            const qsizetype end = script.indexOf(u'`', i + 1);
            found << scriptCommands(script.mid(i + 1, end - i - 1));
            word += u'$';
            inWord = true;
            i = end < 0 ? script.size() : end;
        } else if (c == u'#' && !inWord) {
            const qsizetype end = script.indexOf(u'\n', i);
            i = (end < 0 ? script.size() : end) - 1;
        } else if (c == u'\n') {
            separator(c);
            // Here-document bodies follow the line that opens them.
            for (const QString& delimiter : std::exchange(hereDocuments, {})) {
                while (i < script.size()) {
                    const qsizetype end = script.indexOf(u'\n', i + 1);
                    const qsizetype lineEnd = end < 0 ? script.size() : end;
                    QString line = script.mid(i + 1, lineEnd - i - 1);
                    while (line.startsWith(u'\t'))
                        line.remove(0, 1);
                    i = lineEnd;
                    if (line == delimiter)
                        break;
                }
            }
        } else if (c == u' ' || c == u'\t') {
            endWord();
        } else if (QStringLiteral(";&|()").contains(c)) {
            separator(c);
        } else if (c == u'<' || c == u'>') {
            // A file descriptor number before the operator is part of it.
            static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
            if (inWord && digits.match(word).hasMatch()) {
                word.clear();
                inWord = false;
            }
            endWord();
            const bool hereDocument = c == u'<' && at(i + 1) == u'<';
            while (QStringLiteral("<>&-").contains(at(i + 1)))
                ++i;
            target = hereDocument ? Target::HereDocument : Target::File;
        } else {
            word += c;
            inWord = true;
        }
    }
    endWord();

    static const QSet<QString> leading = {"if", "then", "else", "elif", "do", "while", "until", "!", "{", "time"};
    static const QSet<QString> closing = {"fi", "done", "}"};
    static const QRegularExpression assignment(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*\\+?="));
    bool atStart = true;
    bool skipToSeparator = false;
    bool execNext = false;
    int caseDepth = 0;
    for (qsizetype t = 0; t < tokens.size(); ++t) {
        const Token& token = tokens[t];
        if (!token.separator.isNull()) {
            atStart = true;
            skipToSeparator = false;
            execNext = false;
            continue;
        }
        const QString& w = token.text;
        if (skipToSeparator)
            continue;
        if (execNext) {
            found << w;
            execNext = false;
        } else if (!atStart) {
            execNext = w == QLatin1String("-exec") || w == QLatin1String("-execdir");
        } else if (leading.contains(w)) {
            continue;
        } else if (w == QLatin1String("case") || w == QLatin1String("for")) {
            caseDepth += w == QLatin1String("case");
            skipToSeparator = true;
        } else if (w == QLatin1String("esac") || closing.contains(w)) {
            caseDepth -= w == QLatin1String("esac");
            atStart = false;
        } else if (caseDepth > 0 && t + 1 < tokens.size() && tokens[t + 1].separator == u')') {
            continue; // a case pattern
        } else if (!assignment.match(w).hasMatch()) {
            atStart = false;
            if (!w.startsWith(u'$'))
                found << w;
        }
    }
    found.removeDuplicates();
    found.sort();
    return found;
}

// The programs of the list that this machine's shell cannot find.
QStringList missingPrograms(const QStringList& programs)
{
    QProcess process;
    process.start(QStringLiteral("/bin/bash"),
                  QStringList{QStringLiteral("-c"),
                              QStringLiteral("for c; do command -v -- \"$c\" > /dev/null || printf '%s\\n' \"$c\"; done"),
                              QStringLiteral("bash")}
                      + programs);
    process.waitForFinished(-1);
    return QString::fromUtf8(process.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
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

TEST(TemplateScriptCommandsTest, FindsTheProgramsInEveryPlaceACommandStands)
{
    struct Case {
        const char* name;
        const char* script;
        QStringList programs;
    };
    const Case cases[] = {
        {"a list", "uptime && df -h / && memory_pressure", {"df", "memory_pressure", "uptime"}},
        {"substitutions, pipes and find's -exec",
         "MOUNT=$(/usr/bin/hdiutil attach -nobrowse \"$P\" | tail -1 | awk '{print $NF}')\n"
         "if [ -n \"$MOUNT\" ]; then\n  /usr/bin/find \"$MOUNT\" -name '*.app' -exec /bin/cp -R {} /Applications/ \\;\n"
         "  /usr/bin/hdiutil detach -quiet \"$MOUNT\"\nfi",
         {"/bin/cp", "/usr/bin/find", "/usr/bin/hdiutil", "[", "awk", "tail"}},
        {"a here-document's body is no command",
         "/usr/bin/osascript - \"$P\" <<'END'\ntell application \"Photos\"\n  import POSIX file x\nend tell\nEND\nid",
         {"/usr/bin/osascript", "id"}},
        {"a substitution inside double quotes, a redirection and an escaped quote",
         "cd \"$(dirname \"$P\")\" 2>/dev/null && unzip -q \"$P\" >&2 || echo \"no \\\"zip\\\" | here\"",
         {"cd", "dirname", "echo", "unzip"}},
        {"case patterns, loops, assignments, arithmetic and comments",
         "# Requires: brew install tag | grep x\nN=$((N + 1)) X=1 convert a; for A in a b; do stat \"$A\"; done\n"
         "case \"$P\" in\n  *.desktop) echo \"skip;\" ;;\n  *) if ! [ -L \"$P\" ]; then printf 'a|b'; fi ;;\nesac",
         {"[", "convert", "echo", "printf", "stat"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(scriptCommands(QString::fromUtf8(c.script)), c.programs);
    }
    EXPECT_EQ(missingPrograms({"bash", "/bin/sh", "[", "memory_pressure", "/usr/bin/hdiutil"}),
              QStringList({"memory_pressure", "/usr/bin/hdiutil"}));
}

TEST_F(FlowTemplateDataFlowTest, EveryTemplateScriptCallsOnlyProgramsThisMachineHas)
{
    for (const FlowTemplate& entry : FlowTemplate::builtIn()) {
        const std::unique_ptr<Workflow> flow = entry.builder();
        for (const WorkflowNodePtr& node : flow->nodes()) {
            if (node->typeID() != QLatin1String("action.script"))
                continue;
            SCOPED_TRACE(entry.id.toStdString());
            const QStringList programs = scriptCommands(configText(node, "script"));
            EXPECT_FALSE(programs.isEmpty());
            EXPECT_EQ(missingPrograms(programs).join(u' ').toStdString(), "");
        }
    }
}

TEST_F(FlowTemplateDataFlowTest, HourlySystemLogReportsUptimeDiskAndMemory)
{
    const std::unique_ptr<Workflow> flow = build("hourly-system-log");
    const ScriptRun run =
        runScript(configText(nodeOfType(*flow, "action.script"), "script"), {}, {}, {{"LC_ALL", "C"}});
    EXPECT_EQ(run.exitCode, 0) << run.error.toStdString();
    for (const char* line : {"load average", "Filesystem", "Mem:"})
        EXPECT_TRUE(run.output.contains(QLatin1String(line))) << line << " in " << run.output.toStdString();
}

TEST_F(FlowTemplateDataFlowTest, DiskImageRunSaysTheFormatCannotBeOpenedAndKeepsTheImage)
{
    // A failing script stops the flow before Move to Trash, and the script
    // node's error carries what the script wrote to standard error.
    const std::unique_ptr<Workflow> flow = build("hazel-install-dmg");
    QTemporaryDir downloads;
    ASSERT_TRUE(downloads.isValid());
    const QString image = downloads.filePath(QStringLiteral("Tool %s $(id) `id`.dmg"));
    ASSERT_TRUE(writeFile(image, "image"));

    const ScriptRun run = runScript(configText(nodeOfType(*flow, "action.script"), "script"),
                                    {{"filePath", image}, {"fileName", QFileInfo(image).fileName()}});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(run.output.toStdString(), "");
    EXPECT_EQ(run.error.toStdString(),
              (image + QStringLiteral(" was not installed: .dmg disk images are a macOS format that cannot be opened "
                                      "on Linux. The file was left where it is."))
                  .toStdString());
    EXPECT_TRUE(QFile::exists(image));
}

TEST_F(FlowTemplateDataFlowTest, PhotoImportMovesIntoTheLibraryFolderNeverOverAPhoto)
{
    const QString script = configText(nodeOfType(*build("hazel-images-to-photos"), "action.script"), "script");
    struct Case {
        const char* name;
        QString file;       // inside the inbox
        QStringList taken;  // already in the library
        QString imported;   // the name it gets there
    };
    const Case cases[] = {
        {"a free name", "IMG_1.jpg", {}, "IMG_1.jpg"},
        {"a taken name", "IMG_1.jpg", {"IMG_1.jpg"}, "IMG_1 2.jpg"},
        {"two taken names", "IMG_1.jpg", {"IMG_1.jpg", "IMG_1 2.jpg"}, "IMG_1 3.jpg"},
        {"no extension", "scan", {"scan"}, "scan 2"},
        {"a subfolder of the inbox", "trip/beach.png", {}, "beach.png"},
        {"a name that looks like code or an option", "-n $(touch pwned) `id` %s.png", {}, "-n $(touch pwned) `id` %s.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const QString library = home.filePath(QStringLiteral("Pictures"));
        const QString source = library + QStringLiteral("/Inbox/") + c.file;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(source).path()));
        ASSERT_TRUE(writeFile(source, "new photo"));
        for (const QString& name : c.taken)
            ASSERT_TRUE(writeFile(library + u'/' + name, name.toUtf8()));

        const ScriptRun run = runScript(script, {{"filePath", source}}, home.path(), {{"HOME", home.path()}});
        ASSERT_EQ(run.exitCode, 0) << run.error.toStdString();
        EXPECT_EQ(run.output.toStdString(), (library + u'/' + c.imported).toStdString());
        EXPECT_FALSE(QFile::exists(source));
        QFile imported(library + u'/' + c.imported);
        ASSERT_TRUE(imported.open(QIODevice::ReadOnly));
        EXPECT_EQ(imported.readAll(), "new photo");
        for (const QString& name : c.taken) {
            QFile kept(library + u'/' + name);
            ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
            EXPECT_EQ(kept.readAll(), name.toUtf8()) << "a photo already there is never replaced";
        }
        EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("pwned"))));
    }

    // A file already in the library stays where it is, and one that is gone
    // fails the run.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString library = home.filePath(QStringLiteral("Pictures"));
    ASSERT_TRUE(QDir().mkpath(library));
    const QString inLibrary = library + QStringLiteral("/kept.jpg");
    ASSERT_TRUE(writeFile(inLibrary, "photo"));
    const ScriptRun stays = runScript(script, {{"filePath", inLibrary}}, {}, {{"HOME", home.path()}});
    EXPECT_EQ(stays.exitCode, 0) << stays.error.toStdString();
    EXPECT_EQ(QDir(library).entryList(QDir::Files), QStringList({"kept.jpg"}));
    const ScriptRun gone =
        runScript(script, {{"filePath", library + QStringLiteral("/Inbox/gone.jpg")}}, {}, {{"HOME", home.path()}});
    EXPECT_NE(gone.exitCode, 0);
    EXPECT_FALSE(gone.error.isEmpty());
}

TEST_F(FlowTemplateDataFlowTest, DesktopCleanerLeavesLinksAndLaunchersInPlace)
{
    const QString script = configText(nodeOfType(*build("hazel-clean-desktop"), "action.script"), "script");
    QTemporaryDir desktop;
    ASSERT_TRUE(desktop.isValid());
    const auto path = [&](const char* name) { return desktop.filePath(QString::fromUtf8(name)); };
    ASSERT_TRUE(writeFile(path("notes.txt"), "n"));
    ASSERT_TRUE(writeFile(path("Firefox.desktop"), "[Desktop Entry]\n"));
    ASSERT_TRUE(writeFile(path("report.desktop.pdf"), "%PDF"));
    ASSERT_TRUE(QDir().mkpath(path("Project")));
    ASSERT_TRUE(QFile::link(path("notes.txt"), path("notes link")));
    ASSERT_TRUE(QFile::link(path("nowhere"), path("dangling link")));
    ASSERT_TRUE(writeFile(path("$(touch pwned) x.txt"), "n"));

    struct Case {
        const char* name;
        const char* decision;
    };
    const Case cases[] = {
        {"notes.txt", "move"},       {"Project", "move"},         {"report.desktop.pdf", "move"},
        {"Firefox.desktop", "skip"}, {"notes link", "skip"},      {"dangling link", "skip"},
        {"$(touch pwned) x.txt", "move"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScriptRun run = runScript(script, {{"filePath", path(c.name)}}, desktop.path());
        EXPECT_EQ(run.exitCode, 0) << run.error.toStdString();
        EXPECT_EQ(run.output.toStdString(), c.decision);
    }
    EXPECT_FALSE(QFile::exists(path("pwned")));
}

TEST_F(FlowTemplateDataFlowTest, UnusedAppMarkerMarksLaunchersNotOpenedFor90Days)
{
    // gio is swapped for a recorder, so the test sees each mark the script
    // asks for without touching the desktop's metadata store.
    const QString script = configText(nodeOfType(*build("hazel-color-code-unused-apps"), "action.script"), "script");
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString applications = home.filePath(QStringLiteral(".local/share/applications"));
    const QString bin = home.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(applications));
    ASSERT_TRUE(QDir().mkpath(bin));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    struct Launcher {
        const char* name;
        int daysSinceOpened;
    };
    for (const Launcher& launcher : {Launcher{"old.desktop", 120}, Launcher{"old spaced $(id).desktop", 91},
                                     Launcher{"recent.desktop", 30}, Launcher{"today.desktop", 0}}) {
        QFile file(applications + u'/' + QString::fromUtf8(launcher.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\n");
        ASSERT_TRUE(file.setFileTime(now.addDays(-launcher.daysSinceOpened), QFileDevice::FileAccessTime));
    }
    const QString record = home.filePath(QStringLiteral("marks"));
    const QMap<QString, QString> variables{
        {"HOME", home.path()},
        {"PATH", bin + QStringLiteral(":") + qEnvironmentVariable("PATH")},
        {"RECORD", record},
    };
    const auto marksUnderHome = [&] {
        QFile file(record);
        QStringList lines;
        if (file.open(QIODevice::ReadOnly)) {
            for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
                if (line.contains(applications))
                    lines << line;
            }
        }
        lines.sort();
        return lines;
    };
    const QString gio = bin + QStringLiteral("/gio");

    ASSERT_TRUE(writeFile(gio, "#!/bin/bash\nprintf '%s\\n' \"$*\" >> \"$RECORD\"\n"));
    ASSERT_TRUE(QFile::setPermissions(gio, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    const ScriptRun run = runScript(script, {}, {}, variables);
    ASSERT_EQ(run.exitCode, 0) << run.error.toStdString();
    const QString mark = QStringLiteral("set -t stringv %1/%2 metadata::emblems emblem-important");
    EXPECT_EQ(marksUnderHome(), QStringList({mark.arg(applications, QStringLiteral("old spaced $(id).desktop")),
                                             mark.arg(applications, QStringLiteral("old.desktop"))}));
    EXPECT_TRUE(run.output.startsWith(QLatin1String("Marked "))) << run.output.toStdString();

    // A metadata store that refuses the mark fails the run with its reason.
    ASSERT_TRUE(writeFile(gio, "#!/bin/bash\necho 'gio: Setting attribute metadata::emblems not supported' >&2\nexit 1\n"));
    const ScriptRun refused = runScript(script, {}, {}, variables);
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_TRUE(refused.error.contains(QLatin1String("could not be marked: gio: Setting attribute metadata::emblems "
                                                     "not supported")))
        << refused.error.toStdString();

    // The counts read as a person writes them: "1 application", "2
    // applications". The gio here refuses only this test's launchers, so the
    // failures are counted exactly; the marks also count the machine's own
    // old launchers, so their line is checked for agreement of number and noun.
    ASSERT_TRUE(writeFile(gio, "#!/bin/bash\ncase \"$4\" in \"$HOME\"/*) echo 'gio: refused' >&2; exit 1;; esac\n"));
    static const QRegularExpression markedLine(QStringLiteral("^Marked (\\d+) (applications?) not opened for 90 days$"));
    struct Count {
        const char* removed;  // a launcher taken away first
        const char* refused;
    };
    const Count counts[] = {
        {nullptr, "2 applications could not be marked: gio: refused"},
        {"old.desktop", "1 application could not be marked: gio: refused"},
    };
    for (const Count& c : counts) {
        SCOPED_TRACE(c.refused);
        if (c.removed)
            ASSERT_TRUE(QFile::remove(applications + u'/' + QString::fromUtf8(c.removed)));
        const ScriptRun run = runScript(script, {}, {}, variables);
        EXPECT_NE(run.exitCode, 0);
        EXPECT_EQ(run.error.split(u'\n').last(), QString::fromUtf8(c.refused)) << run.error.toStdString();
        const QRegularExpressionMatch marked = markedLine.match(run.output);
        ASSERT_TRUE(marked.hasMatch()) << run.output.toStdString();
        EXPECT_EQ(marked.captured(1) == u"1", marked.captured(2) == u"application") << run.output.toStdString();
    }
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
