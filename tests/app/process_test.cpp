// The executable as a real process: private XDG folders, its own session bus,
// its own help port, offscreen windows.
#include "app/desktopintegration.h"
#include "platform/appdatadirectory.h"
#include "store/workflowexporter.h"
#include "model/workflow.h"

#include "support/fakeportal.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "platform/quitdeadline.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

namespace {

// A session bus of the test's own, so a second start can never reach a real
// application of the user's.
struct PrivateBus {
    QProcess daemon;
    QString address;
    bool start()
    {
        daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (!daemon.waitForStarted(10000))
            return false;
        while (!daemon.canReadLine() && daemon.waitForReadyRead(10000)) {
        }
        address = QString::fromUtf8(daemon.readLine()).trimmed();
        return !address.isEmpty();
    }
    ~PrivateBus()
    {
        daemon.terminate();
        daemon.waitForFinished(5000);
    }
};

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Reads the process's standard error until `text` has appeared.
bool waitForLog(QProcess& process, QByteArray& log, const QByteArray& text)
{
    while (!log.contains(text)) {
        if (!process.waitForReadyRead(20000))
            return false;
        log += process.readAllStandardError();
    }
    return true;
}

QByteArray get(quint16 port, const QByteArray& path)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return {};
    socket.write("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray answer;
    while (socket.waitForReadyRead(5000))
        answer += socket.readAll();
    return answer + socket.readAll();
}

// Listening TCP sockets that belong to the process, from /proc.
int listeningSockets(qint64 pid)
{
    QSet<QString> inodes;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = fd.symLinkTarget().isEmpty() ? QFile::symLinkTarget(fd.filePath()) : fd.symLinkTarget();
        if (target.contains("socket:["))
            inodes << target.section('[', 1).section(']', 0, 0);
    }
    int count = 0;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(table);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        file.readLine();
        while (!file.atEnd()) {
            const QStringList f = QString::fromLatin1(file.readLine()).simplified().split(' ');
            if (f.size() > 9 && f[3] == "0A" && inodes.contains(f[9]))
                ++count;
        }
    }
    return count;
}

struct ProcessFixture : ::testing::Test {
    QTemporaryDir home;
    PrivateBus bus;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    quint16 port = 0;

    void SetUp() override
    {
        ASSERT_TRUE(bus.start()) << "dbus-daemon is needed";
        environment.remove("FERROWISPS_TEST");
        environment.insert("XDG_DATA_HOME", home.filePath("data"));
        environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
        environment.insert("XDG_CACHE_HOME", home.filePath("cache"));
        environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address);
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("FERROWISPS_DOCS_DIR", FERROWISPS_BUILT_DOCS);
        // Ordinary quits are not timed here (a sanitizer build's take longer
        // than a user's); the limit only ends a quit that hangs.
        environment.insert("FERROWISPS_TEST_QUIT_LIMIT_MS", "20000");
        port = freePort();
        const QString folder = appDataFolderName();
        QSettings preferences(home.filePath("config/" + folder + "/" + folder + ".ini"), QSettings::IniFormat);
        preferences.setValue("docsServerPort", port);
        preferences.sync();
    }

    void start(QProcess& process, const QStringList& arguments = {})
    {
        process.setProcessEnvironment(environment);
        process.setReadChannel(QProcess::StandardError);
        process.start(QStringLiteral(FERROWISPS_EXECUTABLE), arguments);
        ASSERT_TRUE(process.waitForStarted(10000));
    }
    void terminate(QProcess& process)
    {
        ::kill(pid_t(process.processId()), SIGTERM);
        ASSERT_TRUE(process.waitForFinished(20000));
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
    }
};

TEST_F(ProcessFixture, StartsServesHandsOverAndEndsCleanly)
{
    QProcess app;
    start(app);
    QByteArray log;
    ASSERT_TRUE(waitForLog(app, log, "Database ready:")) << log.constData();
    ASSERT_TRUE(waitForLog(app, log, "Serving docs at")) << log.constData();
    EXPECT_TRUE(log.contains(QStringLiteral("http://127.0.0.1:%1").arg(port).toUtf8())) << log.constData();

    const QString data = home.filePath("data/" + appDataFolderName());
    EXPECT_TRUE(QFileInfo::exists(data + "/ferrowisps.db"));
    EXPECT_EQ(QFileInfo(data).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
    // The launcher entry is written once the window has drawn.
    EXPECT_TRUE(waitForLog(app, log, "Registered with the desktop")) << log.constData();
    EXPECT_TRUE(QFileInfo::exists(home.filePath("data/applications/com.ferrowisps.app.desktop")));
    const QByteArray page = get(port, "/nodes/triggers/index.html");
    EXPECT_TRUE(page.startsWith("HTTP/1.1 200 OK")) << page.left(200).constData();

    // A second start hands its file over on the bus and exits.
    Workflow flow(QUuid::createUuid(), "Handed over");
    QFile file(home.filePath("handed.ferrowisp"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(WorkflowExporter().exportData(flow).value());
    file.close();
    QProcess second;
    start(second, {file.fileName()});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().constData();
    EXPECT_TRUE(waitForLog(app, log, "Opening flow files: handed.ferrowisp")) << log.constData();

    terminate(app);
}

// A secret service that takes calls and never answers (a keyring daemon that
// is stopped, or hung behind its prompt): the AI providers are read from it
// in the background once the window has drawn, and SIGTERM still ends the
// process at once, cleanly. (Waiting on the keyring held the quit for 25 s
// and more; the quit's own limit is under a second.)
TEST_F(ProcessFixture, AKeyringThatNeverAnswersDoesNotHoldTheQuit)
{
    QProcess keyring;
    keyring.setProcessEnvironment(environment);
    keyring.start(QStringLiteral(FERROWISPS_SILENT_SECRETS), QStringList());
    ASSERT_TRUE(keyring.waitForReadyRead(10000)) << keyring.readAllStandardError().constData();
    ASSERT_EQ(keyring.readLine().trimmed(), QByteArray("ready"));

    QProcess app;
    start(app);
    QByteArray log;
    ASSERT_TRUE(waitForLog(app, log, "Registered with the desktop")) << log.constData();
    QElapsedTimer quit;
    quit.start();
    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(30000));
    // The process's quit limit here is the tests' 20 s (a sanitizer build's
    // exit, its leak check included, takes seconds): a quit the keyring held
    // would run into it and end forced, not cleanly.
    EXPECT_LT(quit.elapsed(), 10000) << log.constData();
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0) << "a forced end means the keyring held the quit";
    keyring.kill();
    keyring.waitForFinished(5000);
}

TEST_F(ProcessFixture, UnderTheTestFlagNothingReachesOutside)
{
    environment.insert("FERROWISPS_TEST", "1");
    QProcess app;
    start(app);
    QByteArray log;
    ASSERT_TRUE(waitForLog(app, log, "started")) << log.constData();
    EXPECT_EQ(listeningSockets(app.processId()), 0);
    EXPECT_FALSE(QFileInfo::exists(home.filePath("data/applications")));
    EXPECT_FALSE(QFileInfo::exists(home.filePath("data/" + appDataFolderName())));
    terminate(app);
}

// One process per data folder, whichever session it starts in: a second start
// on another session bus (where nothing can be handed over) says which process
// holds the folder and exits, leaving the first running; once the first has
// died, the folder is free for the next start at once.
TEST_F(ProcessFixture, OneProcessPerDataFolderAcrossSessions)
{
    QProcess first;
    start(first);
    QByteArray log;
    ASSERT_TRUE(waitForLog(first, log, "Database ready:")) << log.constData();

    PrivateBus otherSession;
    ASSERT_TRUE(otherSession.start());
    environment.insert("DBUS_SESSION_BUS_ADDRESS", otherSession.address);
    QProcess second;
    start(second);
    ASSERT_TRUE(second.waitForFinished(20000));
    const QByteArray said = second.readAllStandardError();
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 2) << said.constData();
    EXPECT_TRUE(said.contains(QStringLiteral("in use by Ferrowisps process %1").arg(first.processId()).toUtf8()))
        << said.constData();
    EXPECT_FALSE(said.contains("Database ready:")) << "the refused start opened no database";
    EXPECT_EQ(first.state(), QProcess::Running);

    ::kill(pid_t(first.processId()), SIGKILL);
    ASSERT_TRUE(first.waitForFinished(20000));
    QProcess third;
    start(third);
    QByteArray thirdLog;
    ASSERT_TRUE(waitForLog(third, thirdLog, "Database ready:")) << thirdLog.constData();
    terminate(third);
}

// The quit's deadline starts when SIGTERM arrives, not when the main thread
// gets to it: with the main thread held for good, the process still ends at
// the deadline, and says it was ended (a forced end is not a success).
TEST_F(ProcessFixture, SigtermEndsTheProcessWhileTheMainThreadIsHeld)
{
    environment.insert("FERROWISPS_TEST_HOLD_MAIN_THREAD", "1");
    environment.remove("FERROWISPS_TEST_QUIT_LIMIT_MS");  // the user's own limit
    QProcess app;
    start(app);
    QByteArray log;
    ASSERT_TRUE(waitForLog(app, log, "The main thread is held")) << log.constData();
    ::kill(pid_t(app.processId()), SIGTERM);
    // The deadline is under a second; the limit here only keeps a process
    // that never ends from holding the test.
    ASSERT_TRUE(app.waitForFinished(20000)) << "the held main thread held the quit";
    log += app.readAllStandardError();
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), QuitDeadline::forcedEndStatus);
    EXPECT_TRUE(log.contains("the quit did not end in time")) << log.constData();
}

}  // namespace
