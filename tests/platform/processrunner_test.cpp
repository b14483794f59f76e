#include "platform/processrunner.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace {

ProcessSpec bash(const QString& script)
{
    ProcessSpec spec;
    spec.program = QStringLiteral("/bin/bash");
    spec.arguments = { QStringLiteral("-c"), script };
    spec.input = ProcessSpec::Input::Null;
    return spec;
}

// Waits for something another process does (not for time to pass), giving up
// after ten seconds so a broken test fails instead of hanging.
bool yieldUntil(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(10000);
    while (!done() && !deadline.hasExpired())
        QThread::yieldCurrentThread();
    return done();
}

bool processIsGone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && text.mid(close + 2, 1) == "Z";
}

} // namespace

TEST(ProcessRunner, PassesArgumentsUnchangedAndCollectsBothStreams)
{
    ProcessSpec spec;
    spec.program = QStringLiteral("/usr/bin/python3");
    spec.arguments = { QStringLiteral("-c"),
        QStringLiteral("import sys; print(sys.argv[1:]); sys.stderr.write('warn'); sys.exit(4)"),
        QStringLiteral("a b"), QStringLiteral("$HOME"), QStringLiteral("'; rm -rf /"), QString() };
    const auto outcome = runProcess(spec);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->standardOutput, "['a b', '$HOME', \"'; rm -rf /\", '']\n");
    EXPECT_EQ(outcome->standardError, "warn");
    EXPECT_EQ(outcome->terminationStatus, 4);
    EXPECT_FALSE(outcome->endedBySignal);
    EXPECT_FALSE(outcome->stopped);
}

TEST(ProcessRunner, DrainsAMegabyteOnEachStreamWithoutStalling)
{
    const auto outcome = runProcess(bash(QStringLiteral(
        "head -c 1048576 /dev/zero | tr '\\0' o; head -c 1048576 /dev/zero | tr '\\0' e >&2; "
        "head -c 1048576 /dev/zero | tr '\\0' O")));
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->terminationStatus, 0);
    EXPECT_EQ(outcome->standardOutput.size(), 2 * 1048576);
    EXPECT_EQ(outcome->standardError, QByteArray(1048576, 'e'));
}

TEST(ProcessRunner, EnvironmentInputAndDirectoryAreTheSpecs)
{
    QTemporaryDir folder;
    ProcessSpec spec = bash(QStringLiteral("printf '%s|%s|' \"$ONE\" \"${HOME-unset}\"; pwd; cat"));
    spec.environment = QHash<QString, QString> { { QStringLiteral("ONE"), QStringLiteral("1 and ünï") },
        { QStringLiteral("BAD=NAME"), QStringLiteral("x") } };
    spec.workingDirectory = folder.path();
    spec.input = ProcessSpec::Input::Bytes;
    spec.inputBytes = QByteArray(300000, 'i');
    const auto outcome = runProcess(spec);
    ASSERT_TRUE(outcome.has_value());
    const QByteArray expectedStart = "1 and ünï|unset|" + QFile::encodeName(folder.path()) + "\n";
    EXPECT_EQ(outcome->standardOutput.left(expectedStart.size()), expectedStart);
    EXPECT_EQ(outcome->standardOutput.size(), expectedStart.size() + 300000);
}

TEST(ProcessRunner, AChildThatStopsReadingItsInputDoesNotHurtTheCaller)
{
    ProcessSpec spec = bash(QStringLiteral("exec 0<&-; echo closed"));
    spec.input = ProcessSpec::Input::Bytes;
    spec.inputBytes = QByteArray(4 * 1048576, 'x');
    const auto outcome = runProcess(spec);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->standardOutput, "closed\n");
}

TEST(ProcessRunner, AProgramThatCannotStartIsAStartError)
{
    for (const QString& program : { QStringLiteral("/no/such/interpreter"), QString(), QStringLiteral("/etc/hostname") }) {
        ProcessSpec spec;
        spec.program = program;
        const auto outcome = runProcess(spec);
        ASSERT_FALSE(outcome.has_value()) << program.toStdString();
        EXPECT_TRUE(outcome.error().message().startsWith(QStringLiteral("Could not start "))) << program.toStdString();
    }
}

TEST(ProcessRunner, AChildEndedBySignalReportsTheSignal)
{
    const auto outcome = runProcess(bash(QStringLiteral("kill -SEGV $$")));
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->endedBySignal);
    EXPECT_EQ(outcome->terminationStatus, SIGSEGV);
}

TEST(ProcessRunner, StoppingEndsTheChildAndItsWholeGroup)
{
    QTemporaryDir folder;
    const QString pidFile = folder.filePath(QStringLiteral("grandchild"));
    std::stop_source stop;
    std::thread stopper([&] {
        yieldUntil([&] { return QFile(pidFile).size() > 0; });
        stop.request_stop();
    });
    const auto outcome = runProcess(
        bash(QStringLiteral("sleep 1000 & echo $! > '%1'; while true; do :; done").arg(pidFile)), stop.get_token());
    stopper.join();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->stopped);
    EXPECT_TRUE(outcome->endedBySignal);
    EXPECT_EQ(outcome->terminationStatus, SIGTERM);
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const qint64 grandchild = file.readAll().trimmed().toLongLong();
    EXPECT_TRUE(yieldUntil([&] { return processIsGone(grandchild); }));
}

TEST(ProcessRunner, AChildThatIgnoresTerminationIsKilled)
{
    QTemporaryDir folder;
    const QString readyFile = folder.filePath(QStringLiteral("ready"));
    ProcessSpec spec = bash(QStringLiteral("trap '' TERM; echo x > '%1'; while true; do :; done").arg(readyFile));
    spec.terminateGraceMilliseconds = 50;
    std::stop_source stop;
    std::thread stopper([&] {
        yieldUntil([&] { return QFile(readyFile).size() > 0; });
        stop.request_stop();
    });
    const auto outcome = runProcess(spec, stop.get_token());
    stopper.join();
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->stopped);
    EXPECT_EQ(outcome->terminationStatus, SIGKILL);
}

TEST(ProcessRunner, AStopRequestedBeforeTheStartEndsTheChildAtOnce)
{
    std::stop_source stop;
    stop.request_stop();
    const auto outcome = runProcess(bash(QStringLiteral("while true; do :; done")), stop.get_token());
    ASSERT_TRUE(outcome.has_value());
    EXPECT_TRUE(outcome->stopped);
}

TEST(ProcessRunner, StrictUtf8DecodingEmptiesAnInvalidStream)
{
    EXPECT_EQ(decodeUtf8Strictly("h\xc3\xa9"), QStringLiteral("hé"));
    EXPECT_EQ(decodeUtf8Strictly("ok\xff"), QString());
    EXPECT_EQ(decodeUtf8Strictly(QByteArray()), QString());
}
