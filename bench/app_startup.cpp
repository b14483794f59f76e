// Process start to the main window's first paint (and to the library filled),
// the application against a bare Qt Widgets window with a splitter. Each
// process gets private XDG folders and a session bus of its own.
#include "model/workflow.h"
#include "platform/appdatadirectory.h"
#include "store/databasemanager.h"
#include "store/workflowstore.h"
#include "catalog/builtinnodetypes.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <csignal>

namespace {

struct Bus {
    QProcess daemon;
    QString address;
    Bus()
    {
        daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        daemon.waitForStarted();
        while (!daemon.canReadLine() && daemon.waitForReadyRead(10000)) {
        }
        address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    ~Bus()
    {
        daemon.terminate();
        daemon.waitForFinished();
    }
};

long residentKilobytes(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

void seed(const QString& dataHome, int flows)
{
    if (flows == 0)
        return;
    ensureBuiltInNodeTypesRegistered();
    DatabaseManager database(dataHome + "/" + appDataFolderName() + "/ferrowisps.db");
    WorkflowStore store(database);
    for (int i = 0; i < flows; ++i) {
        Workflow flow(QUuid::createUuid(), QStringLiteral("Flow %1").arg(i));
        flow.addNode("trigger.schedule", QPointF(0, 0));
        flow.addNode("action.notification", QPointF(200, 0));
        (void)store.save(flow);
    }
}

// Runs `program` until `marker` shows on its standard error; the time to
// that moment is the iteration's time.
void measure(benchmark::State& state, const QString& program, int flows, const QByteArray& marker)
{
    QTemporaryDir home;
    seed(home.filePath("data"), flows);
    Bus bus;
    long rss = 0;
    for (auto _ : state) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("FERROWISPS_TEST");
        environment.insert("XDG_DATA_HOME", home.filePath("data"));
        environment.insert("XDG_CONFIG_HOME", home.filePath("config"));
        environment.insert("XDG_CACHE_HOME", home.filePath("cache"));
        environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address);
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("QT_LOGGING_RULES", "com.ferrowisps.app.startup.debug=true");
        process.setProcessEnvironment(environment);
        QElapsedTimer timer;
        timer.start();
        process.setReadChannel(QProcess::StandardError);
        process.start(program, {});
        QByteArray log;
        while (!log.contains(marker) && process.waitForReadyRead(30000))
            log += process.readAllStandardError();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        rss = residentKilobytes(process.processId());
        ::kill(pid_t(process.processId()), SIGTERM);
        process.waitForFinished(20000);
        if (!log.contains(marker))
            state.SkipWithError("the marker never appeared");
    }
    state.counters["rss_MB"] = double(rss) / 1024.0;
}

void BM_BareWindowFirstPaint(benchmark::State& state)
{
    measure(state, QStringLiteral(FERROWISPS_BAREWINDOW), 0, "First paint");
}
BENCHMARK(BM_BareWindowFirstPaint)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

void BM_AppFirstPaint(benchmark::State& state)
{
    measure(state, QStringLiteral(FERROWISPS_EXECUTABLE), int(state.range(0)), "First paint");
}
BENCHMARK(BM_AppFirstPaint)->Arg(0)->Arg(1000)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

void BM_AppLibraryShown(benchmark::State& state)
{
    measure(state, QStringLiteral(FERROWISPS_EXECUTABLE), int(state.range(0)), "Library shown");
}
BENCHMARK(BM_AppLibraryShown)->Arg(1000)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

}  // namespace
