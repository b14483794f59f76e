#include "platform/appdatadirectory.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLoggingCategory>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcDataFolder, "com.ferrowisps.app.datafolder")

namespace {

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString octal(mode_t mode)
{
    return QStringLiteral("0%1").arg(uint(mode & 0777), 3, 8, QLatin1Char('0'));
}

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

namespace {
std::atomic<DataFolders> chosenFolders{DataFolders::throwAway};
}  // namespace

void chooseDataFolders(DataFolders folders)
{
    chosenFolders.store(folders, std::memory_order_relaxed);
}

bool isRunningTests()
{
    return chosenFolders.load(std::memory_order_relaxed) == DataFolders::throwAway;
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

QString securePrivateFolder(const QString& path)
{
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    if (const QString failure = makePrivateFolder(absolute); !failure.isEmpty())
        return failure;
    const QByteArray native = QFile::encodeName(absolute);
    struct stat link {};
    if (::lstat(native.constData(), &link) != 0)
        return QStringLiteral("Cannot use the folder %1: %2").arg(absolute, errnoText());
    // A link planted by someone else could be turned to another place later.
    if (S_ISLNK(link.st_mode) && link.st_uid != ::geteuid())
        return QStringLiteral("Cannot use the folder %1: it is a link that belongs to another user").arg(absolute);
    struct stat info {};
    if (::stat(native.constData(), &info) != 0)
        return QStringLiteral("Cannot use the folder %1: %2").arg(absolute, errnoText());
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("Cannot use the folder %1: it is not a folder").arg(absolute);
    if (info.st_uid != ::geteuid())
        return QStringLiteral("Cannot use the folder %1: it belongs to another user").arg(absolute);
    if ((info.st_mode & 077) != 0) {
        if (::chmod(native.constData(), info.st_mode & 0700) != 0) {
            return QStringLiteral("Cannot make the folder %1 private (it is %2): %3")
                .arg(absolute, octal(info.st_mode), errnoText());
        }
        qCWarning(lcDataFolder).noquote() << "The folder" << absolute << "was open to other users ("
                                          << octal(info.st_mode) << "); made it private (0700)";
    }
    return {};
}

bool tightenOwnEntry(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(native.constData(), &info) != 0 || info.st_uid != ::geteuid())
        return false;
    if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode))
        return false;
    if ((info.st_mode & 077) == 0)
        return false;
    return ::chmod(native.constData(), info.st_mode & 0700) == 0;
}

namespace {

int tightenEntriesBelow(const QString& folder)
{
    int tightened = 0;
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        if (tightenOwnEntry(entries.next()))
            ++tightened;
    }
    return tightened;
}

} // namespace

int tightenPrivateTree(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode)
        || info.st_uid != ::geteuid() || (info.st_mode & 077) == 0)
        return 0;
    if (!tightenOwnEntry(path))
        return 0;
    // The folder is private now, so nobody else can swap an entry for a link
    // while its contents are tightened.
    const int tightened = 1 + tightenEntriesBelow(path);
    qCWarning(lcDataFolder).noquote() << "Made" << tightened << "files and folders in" << path
                                      << "private to this user; they were open to others";
    return tightened;
}

std::expected<QString, QString> prepareAppDataFolder()
{
    const QString base = appDataDirectory();
    const QString folder = appDataFolder();
    const auto refused = [&](const QString& reason) {
        return std::unexpected(
            QStringLiteral("The data folder %1 cannot be used. %2. Point XDG_DATA_HOME at a folder of your own.")
                .arg(folder, reason));
    };
    if (base.isEmpty())
        return refused(QStringLiteral("No home folder is known"));
    if (const QString failure = makePrivateFolder(base); !failure.isEmpty())
        return refused(failure);
    if (const QString failure = securePrivateFolder(folder); !failure.isEmpty())
        return refused(failure);

    // The folder itself is private now, so nobody else can swap an entry for
    // a link while its contents are tightened.
    const int tightened = tightenEntriesBelow(folder);
    if (tightened > 0) {
        qCWarning(lcDataFolder).noquote() << "Made" << tightened << "files and folders in" << folder
                                          << "private to this user; they were open to others";
    }
    return folder;
}

QString appDataDirectory()
{
    if (isRunningTests())
        return testDataDirectory();
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // A failure here is reported by whoever writes beneath the folder; falling
    // back to a fixed name in the shared temporary folder would hand the data
    // to whoever made that name first.
    (void)makePrivateFolder(base);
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
