// The application picker's scan over 500 desktop entries in temporary XDG
// folders (what the picker runs on a worker each time it comes on screen).
#include "ui/inspector/apppickerfield.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void BM_ApplicationScan500Entries(benchmark::State& state)
{
    QTemporaryDir user, system;
    for (int i = 0; i < 500; ++i) {
        const QString& folder = (i % 5 == 0 ? user : system).path();
        const QString sub = i % 10 == 0 ? QStringLiteral("/vendor") : QString();
        QDir().mkpath(folder + sub);
        QFile file(folder + sub + QStringLiteral("/app%1.desktop").arg(i));
        if (!file.open(QIODevice::WriteOnly))
            state.SkipWithError("cannot write the entries");
        file.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=Application %1\nName[de]=Anwendung %1\n"
                                  "Exec=/usr/bin/app%1 %%U\nIcon=app%1\nCategories=Utility;\n\n[Desktop Action new]\n"
                                  "Name=New Window\nExec=app%1 --new\n")
                       .arg(i)
                       .toUtf8());
    }
    qsizetype found = 0;
    for (auto _ : state)
        found = scanInstalledApps({user.path(), system.path()}, QStringLiteral("en_US")).size();
    state.counters["apps"] = double(found);
}
BENCHMARK(BM_ApplicationScan500Entries)->Unit(benchmark::kMillisecond);

}  // namespace
