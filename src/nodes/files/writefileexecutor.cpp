#include "nodes/files/writefileexecutor.h"

#include "model/templateresolver.h"
#include "nodes/files/fileexecutorsupport.h"
#include "nodes/files/fileoperations.h"
#include "nodes/files/writedrafts.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <optional>
#include <unistd.h>

using namespace filenode;

namespace {

fileops::Result<> appendBytes(const QString& path, const QByteArray& bytes)
{
    // Opened in its checked folder, never through a link, and only a regular
    // file: a FIFO swapped in would otherwise hold the node until a reader came.
    const auto opened = fileops::openForAppend(path);
    if (!opened)
        return std::unexpected(opened.error());
    const int fd = *opened;
    const auto failed = [&](int code) {
        return std::unexpected(FileError{code, QStringLiteral("Could not append to \"%1\": %2")
                                                   .arg(path, QString::fromLocal8Bit(std::strerror(code)))});
    };
    // One write(2) per call keeps a whole text together with O_APPEND; a
    // short write (a full disk, a signal) carries on where it stopped.
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int code = errno;
            ::close(fd);
            return failed(code);
        }
        written += n;
    }
    ::close(fd); // a failing close loses nothing that write(2) accepted
    return {};
}

} // namespace

QString WriteFileExecutor::textToWrite(const WorkflowNodeData& node, const Payload& input)
{
    const QString content = nodeconfig::text(node.config, QStringLiteral("content")).value_or(QString());
    if (!content.isEmpty())
        return resolveTemplate(content, input);
    if (const std::optional<PayloadValue> text = input.valueAtPath(QStringLiteral("text"))) {
        if (const std::optional<QString> form = text->stringValue())
            return *form;
    }
    if (!input.isEmpty())
        return input.keyValueLines().join(QStringLiteral(", "));
    return QStringLiteral("(empty)");
}

NodeOutput WriteFileExecutor::execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context)
{
    const QString target = nodeconfig::text(node.config, QStringLiteral("filePath")).value_or(QString());
    if (target.isEmpty())
        refuse(QStringLiteral("No file path configured"));
    const QString filled = resolveTemplate(target, input);
    if (SafePathResolver::normalizedPath(filled).isEmpty())
        refuse(QStringLiteral("No file path configured"));
    const auto resolved = SafePathResolver::resolve(filled);
    if (!resolved)
        refuse(QStringLiteral("Refused unsafe write path: ") + resolved.error().description());
    const QString path = *resolved;

    const QByteArray bytes = textToWrite(node, input).toUtf8();
    const QStringList madeFolders = nodeconfig::flag(node.config, QStringLiteral("createDirectories")).value_or(true)
                                        ? fileops::orThrow(fileops::makeFolders(parentPath(path)))
                                        : QStringList();

    if (nodeconfig::text(node.config, QStringLiteral("mode")) == QStringLiteral("append"))
        fileops::orThrow(appendBytes(path, bytes));
    else {
        // Noted until the write has ended, so a process that ends mid-write
        // leaves nothing in the user's folder past its next start.
        std::optional<WriteDrafts::Note> noted;
        fileops::orThrow(fileops::replaceFileContent(path, bytes, [&](const QString& draft) {
            noted.emplace(draft);
            // Hidden, so a folder trigger skips it; recorded for a file trigger.
            recordHelpers(m_suppressor, context, {draft});
        }));
    }

    recordChanges(m_suppressor, context, madeFolders + QStringList{path});
    return NodeOutput::payload(input.merging(Payload{
        {QStringLiteral("filePath"), PayloadValue::file(path)},
        {QStringLiteral("fileSize"), PayloadValue::number(double(fileops::fileSize(path).value_or(0)))},
        {QStringLiteral("written"), PayloadValue::boolean(true)},
    }));
}
