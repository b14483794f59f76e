#include "agent/runscripttool.h"

#include "agent/agenttext.h"
#include "engine/executionerror.h"
#include "platform/processrunner.h"

#include <QRegularExpression>

#include <cstring>

namespace {

constexpr qsizetype kOutputLimit = 20000;

} // namespace

QString RunScriptTool::description() const
{
    return QStringLiteral("Execute a shell script and return its output. Runs with /bin/bash by default.");
}

JsonValue RunScriptTool::parameters() const
{
    return objectSchema(
        {
            { QStringLiteral("script"), propertySchema("string", QStringLiteral("The shell script to execute")) },
            { QStringLiteral("shell"),
              propertySchema("string", QStringLiteral("Shell to use (default: /bin/bash). Options: /bin/bash, /bin/zsh, /usr/bin/python3")) },
        },
        { QStringLiteral("script") });
}

const QSet<QString>& RunScriptTool::blockedCommands()
{
    static const QSet<QString> names { QStringLiteral("sudo"), QStringLiteral("osascript"), QStringLiteral("launchctl"),
                                       QStringLiteral("defaults"), QStringLiteral("chmod"), QStringLiteral("chown"),
                                       QStringLiteral("rm"), QStringLiteral("dd"), QStringLiteral("nc"),
                                       QStringLiteral("ssh") };
    return names;
}

const QStringList& RunScriptTool::blockedMetacharacters()
{
    static const QStringList sequences { QStringLiteral(";"), QStringLiteral("&&"), QStringLiteral("||"),
                                         QStringLiteral("`"), QStringLiteral("$(") };
    return sequences;
}

const QStringList& RunScriptTool::allowedShells()
{
    static const QStringList shells { QStringLiteral("/bin/bash"), QStringLiteral("/bin/zsh"),
                                      QStringLiteral("/usr/bin/python3") };
    return shells;
}

void RunScriptTool::validate(const QString& script)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    const QStringList words = trimmedText(script).split(blanks, Qt::SkipEmptyParts);
    const QString first = words.value(0);
    if (blockedCommands().contains(first))
        throw AgentToolError::executionFailed(QStringLiteral("Refused command: argv[0] '") + first
                                              + QStringLiteral("' is in the blocked list"));
    for (const QString& sequence : blockedMetacharacters()) {
        if (script.contains(sequence))
            throw AgentToolError::executionFailed(QStringLiteral("Refused command: shell metacharacter '") + sequence
                                                  + QStringLiteral("' is blocked \u2014 use a single command per invocation"));
    }
}

QString RunScriptTool::execute(const ToolArguments& arguments, std::stop_token stop) const
{
    const std::optional<QString> script = textArgument(arguments, QStringLiteral("script"));
    if (!script)
        throw AgentToolError::invalidArguments(QStringLiteral("Missing required parameter: script"));
    validate(*script);
    const QString shell = textArgument(arguments, QStringLiteral("shell")).value_or(QStringLiteral("/bin/bash"));
    // Only the three documented interpreters: any other path would let the
    // model start an arbitrary program with "-c" and its text.
    if (!allowedShells().contains(shell))
        throw AgentToolError::invalidArguments(QStringLiteral("Unsupported shell '") + shell
                                               + QStringLiteral("'. Use /bin/bash, /bin/zsh or /usr/bin/python3."));

    ProcessSpec spec;
    spec.program = shell;
    spec.arguments = { QStringLiteral("-c"), *script };
    // A cancelled run ends the script and everything it started at once.
    spec.terminateGraceMilliseconds = 0;
    const auto outcome = runProcess(spec, stop);
    if (!outcome)
        throw AgentToolError::executionFailed(QStringLiteral("Failed to start process: ")
                                              + QString::fromLocal8Bit(std::strerror(outcome.error().systemError)));
    if (outcome->stopped)
        throw ExecutionError::cancelled();

    const QString output = trimmedText(decodeUtf8Strictly(outcome->standardOutput));
    const QString errors = trimmedText(decodeUtf8Strictly(outcome->standardError));
    if (outcome->terminationStatus != 0) {
        QString message = QStringLiteral("Script exited with code ") + QString::number(outcome->terminationStatus);
        if (!errors.isEmpty())
            message += QStringLiteral("\nSTDERR: ") + errors;
        if (!output.isEmpty())
            message += QStringLiteral("\nSTDOUT: ") + output;
        throw AgentToolError::executionFailed(message);
    }
    if (output.isEmpty())
        return QStringLiteral("(no output)");
    if (output.size() <= kOutputLimit)
        return output;
    const qsizetype characters = graphemeCount(output);
    if (characters <= kOutputLimit)
        return output;
    return firstGraphemes(output, kOutputLimit) + QStringLiteral("\n\n[Truncated \u2014 output is ")
        + QString::number(characters) + QStringLiteral(" characters]");
}
