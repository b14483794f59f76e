#include "platform/privatescratchfolder.h"

#include "platform/appdatadirectory.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

QString userCacheDirectory()
{
    if (isRunningTests())
        return testDataDirectory();
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return cache.isEmpty() ? QDir::homePath() + QStringLiteral("/.cache") : cache;
}

std::expected<QString, QString> privateScratchFolder(const QStringList& components)
{
    QString path = QDir::cleanPath(userCacheDirectory());
    if (const QString failure = makePrivateFolder(path); !failure.isEmpty())
        return std::unexpected(failure);
    for (const QString& component : components) {
        if (component.isEmpty() || component.contains(QLatin1Char('/')) || component == QLatin1String("..")
            || component == QLatin1String("."))
            return std::unexpected(QStringLiteral("Invalid scratch folder name: ") + component);
        path += QLatin1Char('/') + component;
        const QByteArray encoded = QFile::encodeName(path);
        if (::mkdir(encoded.constData(), 0700) != 0 && errno != EEXIST)
            return std::unexpected(QStringLiteral("Could not create \"%1\": %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        struct stat info {};
        if (::lstat(encoded.constData(), &info) != 0)
            return std::unexpected(QStringLiteral("Could not read \"%1\": %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        if (!S_ISDIR(info.st_mode))
            return std::unexpected(QStringLiteral("Scratch folder \"%1\" is not a folder").arg(path));
        if (info.st_uid != ::geteuid())
            return std::unexpected(QStringLiteral("Scratch folder \"%1\" belongs to another user").arg(path));
        // A folder of ours that others may write into is closed again.
        if ((info.st_mode & 0077) != 0 && ::chmod(encoded.constData(), 0700) != 0)
            return std::unexpected(QStringLiteral("Could not make \"%1\" private").arg(path));
    }
    return path;
}
