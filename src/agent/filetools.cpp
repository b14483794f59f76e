#include "agent/filetools.h"

#include "agent/agenttext.h"
#include "model/codepointorder.h"
#include "model/safepathresolver.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr qsizetype kReadLimit = 50000;

QString systemDescription(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString requiredText(const ToolArguments& arguments, const QString& key)
{
    if (std::optional<QString> value = textArgument(arguments, key))
        return *value;
    throw AgentToolError::invalidArguments(QStringLiteral("Missing required parameter: ") + key);
}

QString resolvedPath(const QString& path, const char* refusalPrefix)
{
    const auto resolved = SafePathResolver::resolve(path);
    if (!resolved)
        throw AgentToolError::executionFailed(QString::fromLatin1(refusalPrefix) + resolved.error().description());
    return *resolved;
}

// The whole file, or the reason it cannot be read.
std::expected<QByteArray, int> readWholeFile(const QString& path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(errno);
    QByteArray bytes;
    char chunk[65536];
    for (;;) {
        const ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            const int error = errno;
            ::close(fd);
            return std::unexpected(error);
        }
        if (count == 0)
            break;
        bytes.append(chunk, count);
    }
    ::close(fd);
    return bytes;
}

qint64 linkSize(const QString& path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return qint64(info.st_size);
}

} // namespace

QString ReadFileTool::description() const
{
    return QStringLiteral("Read the contents of a file at the given path. Returns the file's text content.");
}

JsonValue ReadFileTool::parameters() const
{
    return objectSchema({ { QStringLiteral("path"), propertySchema("string", QStringLiteral("Absolute path to the file to read")) } },
                        { QStringLiteral("path") });
}

QString ReadFileTool::execute(const ToolArguments& arguments, std::stop_token) const
{
    const QString path = resolvedPath(requiredText(arguments, QStringLiteral("path")), "Refused unsafe read path: ");
    if (!QFileInfo::exists(path))
        throw AgentToolError::executionFailed(QStringLiteral("File not found: ") + path);
    const auto bytes = readWholeFile(path);
    if (!bytes)
        throw AgentToolError::executionFailed(QStringLiteral("Could not read file: ") + systemDescription(bytes.error()));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(*bytes);
    if (decoder.hasError())
        throw AgentToolError::executionFailed(QStringLiteral("Could not read file: ")
                                              + QStringLiteral("the contents are not valid UTF-8 text"));
    if (text.size() <= kReadLimit)
        return text;
    const qsizetype characters = graphemeCount(text);
    if (characters <= kReadLimit)
        return text;
    return firstGraphemes(text, kReadLimit) + QStringLiteral("\n\n[Truncated \u2014 file is ")
        + QString::number(characters) + QStringLiteral(" characters]");
}

QString ListDirectoryTool::description() const
{
    return QStringLiteral("List the contents of a directory. Returns file names, sizes, and types.");
}

JsonValue ListDirectoryTool::parameters() const
{
    return objectSchema({ { QStringLiteral("path"), propertySchema("string", QStringLiteral("Absolute path to the directory to list")) } },
                        { QStringLiteral("path") });
}

QString ListDirectoryTool::formatSize(qint64 bytes)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < 1048576)
        return QString::number(bytes / 1024) + QStringLiteral(" KB");
    return QString::asprintf("%.1f MB", double(bytes) / 1048576.0);
}

QString ListDirectoryTool::execute(const ToolArguments& arguments, std::stop_token) const
{
    const QString path = resolvedPath(requiredText(arguments, QStringLiteral("path")), "Refused unsafe list path: ");
    if (!QFileInfo(path).isDir())
        throw AgentToolError::executionFailed(QStringLiteral("Not a directory: ") + path);

    DIR* directory = ::opendir(QFile::encodeName(path).constData());
    if (!directory)
        throw AgentSystemError(systemDescription(errno));
    QStringList names;
    errno = 0;
    while (const dirent* entry = ::readdir(directory)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name != QLatin1String(".") && name != QLatin1String(".."))
            names.append(name);
        errno = 0;
    }
    const int readError = errno;
    ::closedir(directory);
    if (readError != 0)
        throw AgentSystemError(systemDescription(readError));

    if (names.isEmpty())
        return QStringLiteral("Directory is empty: ") + path;
    std::sort(names.begin(), names.end(), lessByCodePoints);

    const QString folder = path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
    QStringList lines;
    lines.reserve(names.size());
    for (const QString& name : names) {
        const QString entryPath = folder + name;
        if (QFileInfo(entryPath).isDir())
            lines.append(QStringLiteral("  ") + name + QLatin1Char('/'));
        else
            lines.append(QStringLiteral("  ") + name + QStringLiteral("  (") + formatSize(linkSize(entryPath)) + QLatin1Char(')'));
    }
    return path + QStringLiteral("/ (") + QString::number(names.size()) + QStringLiteral(" items)\n")
        + lines.join(QLatin1Char('\n'));
}

QString WriteFileTool::description() const
{
    return QStringLiteral("Write text content to a file. Creates the file and parent directories if they don't exist. "
                          "Use mode 'append' to add to an existing file.");
}

JsonValue WriteFileTool::parameters() const
{
    return objectSchema(
        {
            { QStringLiteral("path"), propertySchema("string", QStringLiteral("Absolute path to the file to write")) },
            { QStringLiteral("content"), propertySchema("string", QStringLiteral("Text content to write")) },
            { QStringLiteral("mode"),
              propertySchema("string",
                             QStringLiteral("Write mode: 'overwrite' (default) replaces the file, 'append' adds to the end"),
                             { QStringLiteral("overwrite"), QStringLiteral("append") }) },
        },
        { QStringLiteral("path"), QStringLiteral("content") });
}

QString WriteFileTool::execute(const ToolArguments& arguments, std::stop_token) const
{
    const QString requestedPath = requiredText(arguments, QStringLiteral("path"));
    const QString content = requiredText(arguments, QStringLiteral("content"));
    const QString path = resolvedPath(requestedPath, "Refused unsafe write path: ");
    const QString mode = textArgument(arguments, QStringLiteral("mode")).value_or(QStringLiteral("overwrite"));

    std::error_code made;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(QFileInfo(path).path()).toStdString()), made);
    if (made)
        throw AgentSystemError(QString::fromLocal8Bit(made.message().c_str()));

    const QByteArray bytes = content.toUtf8();
    if (mode == QLatin1String("append")) {
        // One O_APPEND descriptor per call: concurrent appends each land
        // whole at the end, none overwrites another.
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0)
            throw AgentSystemError(systemDescription(errno));
        qsizetype written = 0;
        while (written < bytes.size()) {
            const ssize_t count = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
            if (count < 0) {
                if (errno == EINTR)
                    continue;
                const int error = errno;
                ::close(fd);
                throw AgentSystemError(systemDescription(error));
            }
            written += count;
        }
        ::close(fd);
    } else {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            throw AgentSystemError(file.errorString());
    }

    const QFileInfo written(path);
    const qint64 size = written.exists() ? written.size() : 0;
    return QStringLiteral("Wrote ") + QString::number(graphemeCount(content)) + QStringLiteral(" characters to ") + path
        + QStringLiteral(" (") + QString::number(size) + QStringLiteral(" bytes)");
}
