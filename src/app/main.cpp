#include "app/desktopintegration.h"
#include "app/ferrowispsapp.h"
#include "app/singleinstance.h"
#include "platform/appdatadirectory.h"
#include "platform/heapreuse.h"
#include "platform/openfilelimit.h"
#include "platform/quitdeadline.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QSocketNotifier>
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

void onTerminationSignal(int)
{
    const char byte = 1;
    // Only async-signal-safe work here: wake the event loop.
    [[maybe_unused]] ssize_t written = ::write(signalPipe[0], &byte, 1);
}

// SIGTERM and SIGINT end the event loop normally, so the quit steps run and
// the process exits with 0.
void quitOnTerminationSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [] {
        char byte;
        [[maybe_unused]] ssize_t read = ::read(signalPipe[1], &byte, 1);
        QuitDeadline::arm(kQuitLimit);
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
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
    // Armed before any quit step runs (the application's own run first).
    QObject::connect(&application, &QCoreApplication::aboutToQuit, [] { QuitDeadline::arm(kQuitLimit); });
    // The servers, the database and the file nodes share one descriptor table.
    if (auto limit = raiseOpenFileLimit(); !limit)
        qWarning().noquote() << "The open-file limit could not be raised:" << limit.error();

    // The data folder holds flows, run history and possibly secrets: without a
    // private one of this user's, nothing starts.
    if (auto folder = prepareAppDataFolder(); !folder) {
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

    // One application per session: a second start hands its files over.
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
            return SingleInstance::handOver(files) ? 0 : 1;
    }

    FerrowispsApp app(options);
    appPointer = &app;
    app.start();
    if (!options.hidden)
        app.showMainWindow();
    app.openFiles(files);
    qInfo().noquote() << "Ferrowisps" << QApplication::applicationVersion() << "started";
    const int code = QApplication::exec();
    appPointer = nullptr;
    return code;
}
