#include "app/desktopintegration.h"
#include "app/ferrowispsapp.h"
#include "app/singleinstance.h"
#include "nodes/files/writedrafts.h"
#include "platform/appdatadirectory.h"
#include "platform/datafolderlock.h"
#include "platform/heapreuse.h"
#include "platform/openfilelimit.h"
#include "platform/quitdeadline.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>
#include <QUrl>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

// Ctrl+Q or SIGTERM ends the process within a second: the quit's steps wait
// for nothing outside the process, and what still waits after this long is
// left where it is.
constexpr std::chrono::milliseconds kQuitLimit{800};

// The process tests give a limit of their own: a sanitizer build's ordinary
// quit takes longer than a user's, and a forced end fails them.
std::chrono::milliseconds quitLimit()
{
    bool given = false;
    const int limit = qEnvironmentVariableIntValue("FERROWISPS_TEST_QUIT_LIMIT_MS", &given);
    return given && limit > 0 ? std::chrono::milliseconds(limit) : kQuitLimit;
}

// SIGTERM and SIGINT end the event loop normally, so the quit steps run and
// the process exits with 0. The quit's deadline starts in the signal's own
// path, not when the event loop gets to it: a main thread that is busy or
// stuck does not hold the deadline back.
void quitOnTerminationSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char byte;
        [[maybe_unused]] ssize_t read = ::read(signalPipe[1], &byte, 1);
        QCoreApplication::quit();
    });
    QuitDeadline::armOnSignals(quitLimit(), {SIGTERM, SIGINT}, signalPipe[0]);
}

// For the process tests only: the main thread stops for good once the
// application has started, as it would behind a call that never returns.
void holdMainThreadWhenAsked()
{
    if (!qEnvironmentVariableIsSet("FERROWISPS_TEST_HOLD_MAIN_THREAD"))
        return;
    QTimer::singleShot(0, [] {
        qInfo() << "The main thread is held";
        for (;;)
            ::pause();
    });
}

}  // namespace

int main(int argc, char** argv)
{
    keepFreedHeapForReuse();
    // The test flag is read here once; the folders and the services get it
    // from here.
    const bool testRun = qEnvironmentVariableIsSet("FERROWISPS_TEST");
    chooseDataFolders(testRun ? DataFolders::throwAway : DataFolders::user);
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ferrowisps"));
    QApplication::setApplicationVersion(QStringLiteral(FERROWISPS_VERSION));
    QApplication::setDesktopFileName(DesktopIntegration::applicationID);
    quitOnTerminationSignals();
    // Armed before any quit step runs (the application's own run first); a
    // signal has armed it already.
    QObject::connect(&application, &QCoreApplication::aboutToQuit, [] { QuitDeadline::arm(quitLimit()); });
    // The servers, the database and the file nodes share one descriptor table.
    if (auto limit = raiseOpenFileLimit(); !limit)
        qWarning().noquote() << "The open-file limit could not be raised:" << limit.error();

    // The data folder holds flows, run history and possibly secrets: without a
    // private one of this user's, nothing starts.
    const auto folder = prepareAppDataFolder();
    if (!folder) {
        qCritical().noquote() << "Ferrowisps cannot start:" << folder.error();
        return 1;
    }

    FerrowispsApp::Options options;
    options.testRun = testRun;
    QStringList files;
    for (const QString& argument : QApplication::arguments().mid(1)) {
        if (argument == DesktopIntegration::hiddenArgument)
            options.hidden = true;
        else if (argument.startsWith(QLatin1String("file://")))
            files << QUrl(argument).toLocalFile();
        else
            files << QFileInfo(argument).absoluteFilePath();
    }

    // One process per data folder, before the database is opened: the runs
    // the start ends as interrupted can then only be those of a process that
    // is gone. A second start on a folder held by a process on this session
    // bus hands its files over to it; otherwise it says who holds the folder.
    auto folderLock = DataFolderLock::take(*folder);
    if (!folderLock) {
        const DataFolderLock::Failure& failure = folderLock.error();
        if (!options.testRun && failure.heldBy && failure.heldBy->pid
            && SingleInstance::ownerPid() == qint64(*failure.heldBy->pid))
            return SingleInstance::handOver(files) ? 0 : 1;
        qCritical().noquote() << "Ferrowisps cannot start:" << DataFolderLock::refusal(failure, *folder);
        return 2;
    }
    // Drafts of Write File left by an earlier process that ended mid-write.
    WriteDrafts::removeLeftovers();

    // The holder of the folder serves the hand-over on its session bus.
    SingleInstance instance;
    FerrowispsApp* appPointer = nullptr;
    if (!options.testRun) {
        const auto role = instance.claim(
            [&appPointer](const QStringList& paths) {
                if (appPointer)
                    appPointer->openFiles(paths);
            },
            [&appPointer] {
                if (appPointer)
                    appPointer->showMainWindow();
            });
        if (role == SingleInstance::Role::Secondary)
            qInfo().noquote() << "Another Ferrowisps on this session uses another data folder; this one takes no "
                                 "files handed over";
    }

    FerrowispsApp app(options);
    appPointer = &app;
    app.start();
    if (!options.hidden)
        app.showMainWindow();
    app.openFiles(files);
    holdMainThreadWhenAsked();
    qInfo().noquote() << "Ferrowisps" << QApplication::applicationVersion() << "started";
    const int code = QApplication::exec();
    appPointer = nullptr;
    return code;
}
