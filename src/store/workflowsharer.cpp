#include "store/workflowsharer.h"

#include "model/graphemes.h"
#include "model/uuidtext.h"
#include "platform/appdatadirectory.h"
#include "platform/desktopopener.h"
#include "store/workflowexporter.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMimeData>
#include <QMutex>
#include <QUrl>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcSharing, "com.ferrowisps.app.sharing")

namespace {

// A folder that is ours alone: a real folder (not a link), owned by this user,
// with no rights for anyone else.
bool isPrivateFolder(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// $XDG_RUNTIME_DIR is per user and private by definition; a fixed name inside
// it is safe only when the runtime folder really is ours.
std::optional<QString> runtimeShareFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !isPrivateFolder(runtime))
        return std::nullopt;
    const QString folder = runtime + QLatin1Char('/') + appDataFolderName() + QStringLiteral("-shared-flows");
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    if (!isPrivateFolder(folder))
        return std::nullopt;
    return folder;
}

std::expected<QString, ShareError> makeShareFolder()
{
    if (isRunningTests()) {
        const QString folder = testDataDirectory() + QStringLiteral("/shared-flows");
        if (const QString failure = makePrivateFolder(folder); !failure.isEmpty())
            return std::unexpected(ShareError{ShareError::Code::FolderFailed, failure});
        return folder;
    }
    if (auto folder = runtimeShareFolder())
        return *folder;
    // No usable runtime folder: a fresh folder of this process, which mkdtemp
    // makes 0700 under a name nobody could have guessed beforehand.
    QByteArray pattern = QFile::encodeName(QDir::tempPath() + QStringLiteral("/ferrowisps-shared-flows-XXXXXX"));
    if (!::mkdtemp(pattern.data()))
        return std::unexpected(ShareError{ShareError::Code::FolderFailed,
                                          QStringLiteral("Could not make a folder for shared flows: ") + errnoText()});
    return QFile::decodeName(pattern);
}

// The longest file name, in bytes, that the file system of `folder` takes.
qsizetype nameLimit(const QString& folder)
{
    const long limit = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    return limit > 0 ? qsizetype(limit) : qsizetype(NAME_MAX);
}

// Writes `data` to `path` in one step: an owner-only temporary file with a
// short name in the same folder (a name at the file system's limit leaves no
// room for a suffix), renamed over the target once complete.
std::expected<void, QString> writeAtomically(const QString& path, const QByteArray& data)
{
    QByteArray temporary = QFile::encodeName(QFileInfo(path).absolutePath() + QStringLiteral("/.ferrowisp-XXXXXX"));
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);   // 0600 whatever the umask
    if (fd < 0)
        return std::unexpected(errnoText());
    const auto fail = [&] {
        const QString reason = errnoText();
        ::close(fd);
        ::unlink(temporary.constData());
        return std::unexpected(reason);
    };
    for (qsizetype written = 0; written < data.size();) {
        const ssize_t n = ::write(fd, data.constData() + written, size_t(data.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return fail();
        written += n;
    }
    if (::fsync(fd) != 0)
        return fail();
    if (::close(fd) != 0) {
        const QString reason = errnoText();
        ::unlink(temporary.constData());
        return std::unexpected(reason);
    }
    if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        const QString reason = errnoText();
        ::unlink(temporary.constData());
        return std::unexpected(reason);
    }
    return {};
}

}  // namespace

bool SystemFlowFileHandoff::reveal(const QString& filePath)
{
    return m_opener.revealFile(filePath);
}

QString WorkflowSharer::safeName(const QString& flowName)
{
    static const QString unsafe = QStringLiteral("/:\\?%*|\"<>");
    QString name = flowName;
    for (QChar& c : name) {
        if (unsafe.contains(c))
            c = QLatin1Char('-');
    }
    return name;
}

QString WorkflowSharer::fileName(const QString& flowName, qsizetype maxBytes, const QString& fallback)
{
    static const QString extension = QStringLiteral(".ferrowisp");
    // A NUL would cut the path short at the system call, dropping the extension.
    QString safe = safeName(flowName).replace(QChar(0), QLatin1Char('-'));
    if (safe.isEmpty())
        safe = QStringLiteral("Untitled Flow");
    const qsizetype room = maxBytes - QFile::encodeName(extension).size();
    if (QFile::encodeName(safe).size() > room) {
        // Whole characters only, as many as the room holds.
        qsizetype fits = 0;
        qsizetype bytes = 0;
        for (const QStringView character : graphemeViews(safe)) {
            bytes += QFile::encodeName(character.toString()).size();
            if (bytes > room)
                break;
            fits += character.size();
        }
        safe.truncate(fits);
        if (safe.isEmpty())
            safe = QFile::encodeName(fallback).size() <= room ? fallback : QStringLiteral("Untitled");
    }
    return safe + extension;
}

std::expected<QString, ShareError> WorkflowSharer::shareFolder()
{
    static QMutex mutex;
    static QString made;
    QMutexLocker lock(&mutex);
    // Checked again on each use: a session's runtime folder can be cleared
    // under a long-running application.
    if (!made.isEmpty() && isPrivateFolder(made))
        return made;
    auto folder = makeShareFolder();
    if (folder)
        made = *folder;
    return folder;
}

std::expected<QString, ShareError> WorkflowSharer::writeFile(const WorkflowSnapshot& flow, const QString& folder)
{
    const auto data = WorkflowExporter().exportData(flow);
    if (!data)
        return std::unexpected(ShareError{ShareError::Code::ExportFailed, jsonWriteErrorText(data.error())});
    const QString path = folder + QLatin1Char('/') + fileName(flow.name, nameLimit(folder), uuidText(flow.id));
    // Owner-only from the first byte, so the flow is never readable by others.
    if (auto written = writeAtomically(path, *data); !written) {
        return std::unexpected(ShareError{ShareError::Code::WriteFailed,
                                          QStringLiteral("Could not write %1: %2").arg(path, written.error())});
    }
    return path;
}

std::expected<QString, ShareError> WorkflowSharer::writeTemporaryFile(const WorkflowSnapshot& flow)
{
    const auto folder = shareFolder();
    if (!folder)
        return std::unexpected(folder.error());
    return writeFile(flow, *folder);
}

std::expected<QString, ShareError> WorkflowSharer::share(const Workflow& flow, FlowFileHandoff& handoff)
{
    auto path = writeTemporaryFile(flow.snapshot());
    if (!path) {
        qCWarning(lcSharing) << "Sharing a flow failed:" << path.error().message;
        return path;
    }
    if (!handoff.reveal(*path)) {
        QFile::remove(*path);
        qCWarning(lcSharing) << "No file manager could show the shared flow file";
        return std::unexpected(ShareError{ShareError::Code::NotShown,
                                          QStringLiteral("No file manager could show the shared flow file.")});
    }
    return path;
}

std::expected<std::unique_ptr<QMimeData>, ShareError> WorkflowSharer::dragMimeData(const WorkflowSnapshot& flow)
{
    auto path = writeTemporaryFile(flow);
    if (!path)
        return std::unexpected(path.error());
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(ShareError{ShareError::Code::WriteFailed, file.errorString()});
    auto mime = std::make_unique<QMimeData>();
    mime->setUrls({QUrl::fromLocalFile(*path)});
    mime->setData(mimeType, file.readAll());
    return mime;
}
