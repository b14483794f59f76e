#include "platform/desktopopener.h"

#include "platform/mainthreadcall.h"

#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMimeDatabase>
#include <QStringList>

#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <vector>

namespace {

Q_LOGGING_CATEGORY(lcOpen, "com.ferrowisps.app.open")

bool graphicalApplication()
{
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

} // namespace

QString expandTildeInPath(const QString& path)
{
    if (!path.startsWith(u'~'))
        return path;
    const qsizetype slash = path.indexOf(u'/');
    const QString user = path.mid(1, slash < 0 ? -1 : slash - 1);
    const QString rest = slash < 0 ? QString() : path.mid(slash);
    if (user.isEmpty())
        return QDir::homePath() + rest;
    // getpwnam_r: the lookup may run on several worker threads at once.
    const QByteArray name = user.toLocal8Bit();
    passwd entry {};
    passwd* found = nullptr;
    std::vector<char> buffer(16384);
    if (getpwnam_r(name.constData(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return path;
    return QFile::decodeName(found->pw_dir) + rest;
}

std::optional<QString> programFileKind(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return std::nullopt;
    if (info.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("a desktop launcher");
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) == 0 && (status.st_mode & 0111) != 0)
        return QStringLiteral("marked executable");
    // The desktop picks the application by the type, so the type decides:
    // by name (a script called "setup.sh") and by content (an ELF binary or a
    // "#!" script under any name), each with the types it derives from (a
    // Python script is an application/x-executable too).
    static const char* const programTypes[] = {
        "application/x-executable",     "application/x-pie-executable",  "application/x-sharedlib",
        "application/x-shellscript",    "application/x-desktop",         "application/x-ms-dos-executable",
        "application/x-msdownload",     "application/vnd.microsoft.portable-executable",
        "application/x-msi",            "application/vnd.appimage",      "application/x-java-archive",
        "application/x-java-jnlp-file", "application/x-ms-shortcut",
    };
    const QMimeDatabase types;
    for (const QMimeType& type : {types.mimeTypeForFile(info, QMimeDatabase::MatchExtension),
                                  types.mimeTypeForFile(info, QMimeDatabase::MatchContent)}) {
        for (const char* program : programTypes) {
            if (type.inherits(QLatin1String(program)))
                return QStringLiteral("a program or script (%1)").arg(type.name());
        }
    }
    return std::nullopt;
}

bool SystemDesktopOpener::openUrl(const QUrl& url, std::stop_token stop)
{
    if (!graphicalApplication()) {
        qCWarning(lcOpen) << "Nothing opened: the application runs without a graphical session";
        return false;
    }
    bool opened = false;
    runOnMainThread([&] { opened = QDesktopServices::openUrl(url); }, stop);
    return opened;
}

bool SystemDesktopOpener::revealFile(const QString& path, std::stop_token stop)
{
    QDBusConnection sessionBus = m_sessionBusName.isEmpty() ? QDBusConnection::sessionBus()
                                                            : QDBusConnection(m_sessionBusName);
    if (sessionBus.isConnected()) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        message << QStringList { QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) } << QString();
        const QDBusMessage reply = sessionBus.call(message, QDBus::Block, 10000);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return true;
        qCInfo(lcOpen).noquote() << "No file manager showed the file (" + reply.errorMessage() + "); opening its folder";
    }
    return openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()), stop);
}
