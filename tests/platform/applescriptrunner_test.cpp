#include "platform/applescriptrunner.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(AppleScriptEscape, TurnsTextIntoTheInsideOfALiteral)
{
    struct Case {
        QString input;
        QString expected;
    };
    const Case cases[] = {
        { "", "" },
        { "say \"hi\" now", "say \\\"hi\\\" now" },
        { "a\r\nb", "a\\r\\nb" },
        { "tab\there", "tab\\there" },
        { "ends in \\", "ends in \\\\" },
        { QStringLiteral("nul") + QChar(0) + QStringLiteral("gone"), "nulgone" },
        { QStringLiteral("a") + QChar(0x2028) + QStringLiteral("b") + QChar(0x2029), "a\\nb\\n" },
        { QStringLiteral("é 漢 😀"), QStringLiteral("é 漢 😀") },
        { QStringLiteral("bell\x07 vt\x0b"), QStringLiteral("bell\x07 vt\x0b") },
        { "\\\"", "\\\\\\\"" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(appleScriptEscape(c.input), c.expected) << c.input.toStdString();
    // Not idempotent: escaping again doubles each backslash again.
    EXPECT_EQ(appleScriptEscape(appleScriptEscape("a\\b")), "a\\\\\\\\b");
}

namespace {

// Puts a stand-in "osascript" first on the PATH (or an empty PATH) for one test.
class PathScope {
public:
    explicit PathScope(const QString& path) : m_saved(qgetenv("PATH")) { qputenv("PATH", path.toUtf8()); }
    ~PathScope() { qputenv("PATH", m_saved); }

private:
    QByteArray m_saved;
};

QString installInterpreter(const QTemporaryDir& folder, const QByteArray& body)
{
    const QString path = folder.filePath("osascript");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("#!/bin/bash\n" + body);
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder.path();
}

} // namespace

TEST(SystemAppleScriptRunner, RunsTheInterpreterWithTheWholeScriptAsOneArgument)
{
    QTemporaryDir folder;
    // The stand-in answers by the script it was given.
    PathScope path(installInterpreter(folder, R"(
[ "$1" = "-e" ] || exit 9
case "$2" in
  echo*) printf '%s\n' "${2#echo }" ;;
  fail-quiet) exit 1 ;;
  fail-blank) printf ' \n ' >&2; exit 2 ;;
  fail*) printf '  execution error: %s (-1728)\n' "${2#fail }" >&2; exit 1 ;;
  binary) printf 'ok\377'; exit 0 ;;
esac
)"));
    const SystemAppleScriptRunner runner;
    EXPECT_EQ(runner.run("echo two\nlines \"quoted\"").value(), "two\nlines \"quoted\"\n");
    EXPECT_EQ(runner.run("binary").value(), "");

    struct Case {
        QString script;
        int status;
        QString message;
    };
    const Case failures[] = {
        { "fail No note found with name: x", 1, "execution error: No note found with name: x (-1728)" },
        { "fail-quiet", 1, "AppleScript failed with exit code 1" },
        { "fail-blank", 2, "" },
    };
    for (const Case& c : failures) {
        const auto result = runner.run(c.script);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().kind, AppleScriptFailure::Kind::ScriptFailed);
        EXPECT_EQ(result.error().exitStatus, c.status);
        EXPECT_EQ(result.error().message, c.message);
    }
}

TEST(SystemAppleScriptRunner, SaysPlainlyWhenThereIsNoInterpreter)
{
    QTemporaryDir empty;
    PathScope path(empty.path());
    const auto result = SystemAppleScriptRunner().run("tell application \"Notes\" to quit");
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, AppleScriptFailure::Kind::Unavailable);
    EXPECT_TRUE(result.error().message.startsWith("AppleScript is not available on this system"));
}
