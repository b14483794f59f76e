#include "platform/appdatadirectory.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString& testFolderForCleanup()
{
    static QString path;
    return path;
}

void removeTestFolderAtExit()
{
    const QString& path = testFolderForCleanup();
    if (!path.isEmpty())
        QDir(path).removeRecursively();
}

// QDir::tempPath() answers an empty text when $TMPDIR names no existing
// folder; a folder made from that would land in "/". The raw value is used
// then, so making anything in it fails instead.
QString temporaryFolder()
{
    const QString path = QDir::tempPath();
    if (!path.isEmpty())
        return path;
    const QString raw = qEnvironmentVariable("TMPDIR");
    return raw.isEmpty() ? QStringLiteral("/tmp") : raw;
}

QString makeTestDataDirectory()
{
    // mkdtemp makes the folder owner-only and guarantees a name no other
    // process holds, even when a process id is reused while an old folder of
    // a crashed test is still lying around.
    const QString pattern = temporaryFolder() + QStringLiteral("/ferrowisps-test-")
        + QString::number(::getpid()) + QStringLiteral("-XXXXXX");
    QByteArray buffer = QFile::encodeName(pattern);
    if (::mkdtemp(buffer.data()) == nullptr) {
        qFatal("Cannot create the test data folder from %s: %s", buffer.constData(),
               std::strerror(errno));
    }
    const QString path = QFile::decodeName(buffer);
    testFolderForCleanup() = path;
    std::atexit(removeTestFolderAtExit);
    return path;
}

} // namespace

bool isRunningTests()
{
    static const bool running = qEnvironmentVariableIsSet("FERROWISPS_TEST");
    return running;
}

QString testDataDirectory()
{
    static const QString path = makeTestDataDirectory();
    return path;
}

QString makePrivateFolder(const QString& path)
{
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    for (const QString& part : parts) {
        current += QLatin1Char('/') + part;
        const QByteArray native = QFile::encodeName(current);
        struct stat info {};
        if (::stat(native.constData(), &info) == 0) {
            if (S_ISDIR(info.st_mode))
                continue;
            return QStringLiteral("Cannot create the folder %1: %2 is not a folder")
                .arg(absolute, current);
        }
        if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
            return QStringLiteral("Cannot create the folder %1: %2")
                .arg(absolute, QString::fromLocal8Bit(std::strerror(errno)));
        }
    }
    return {};
}

QString appDataDirectory()
{
    if (isRunningTests())
        return testDataDirectory();
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty() || !makePrivateFolder(base).isEmpty())
        return temporaryFolder();
    return base;
}

QString appDataFolderName()
{
#ifdef NDEBUG
    return QStringLiteral("Ferrowisps");
#else
    return QStringLiteral("Ferrowisps-debug");
#endif
}

QString appDataFolder()
{
    return appDataDirectory() + QLatin1Char('/') + appDataFolderName();
}

std::unique_ptr<QSettings> appUserDefaults()
{
    if (isRunningTests()) {
        return std::make_unique<QSettings>(testDataDirectory() + QStringLiteral("/preferences.ini"),
                                           QSettings::IniFormat);
    }
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       appDataFolderName(), appDataFolderName());
}
