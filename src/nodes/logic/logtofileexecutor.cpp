#include "nodes/logic/logtofileexecutor.h"

#include "model/codepointorder.h"
#include "engine/executioncontext.h"
#include "engine/executionerror.h"
#include "engine/selfeventsuppressor.h"
#include "platform/wallclock.h"
#include "model/safepathresolver.h"
#include "model/templateresolver.h"
#include "model/nodeconfig.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QLatin1StringView kTimerPrefix("_timer_");

bool isTimerKey(const QString& key)
{
    return key.startsWith(kTimerPrefix);
}

Payload withoutTimerKeys(const Payload& payload)
{
    QStringList timerKeys;
    for (auto it = payload.data.cbegin(); it != payload.data.cend(); ++it) {
        if (isTimerKey(it.key()))
            timerKeys.append(it.key());
    }
    if (timerKeys.isEmpty())
        return payload;
    Payload kept = payload;
    for (const QString& key : timerKeys)
        kept.data.remove(key);
    return kept;
}

[[noreturn]] void failWithErrno(const QString& what, const QString& path)
{
    const int error = errno;
    throw std::runtime_error((what + QStringLiteral(" ") + path + QStringLiteral(": ")
                              + QString::fromLocal8Bit(std::strerror(error)))
                                 .toStdString());
}

// An open descriptor that is closed on every path out.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) { }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd); // an error on close after the write is of no use to anyone
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

bool writeAll(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += n;
    }
    return true;
}

// Reads the start of the file up to the end of its first record (or 1 MiB).
QByteArray headerBytes(int fd)
{
    QByteArray bytes;
    char buffer[8192];
    off_t offset = 0;
    bool quoted = false;
    while (bytes.size() < (1 << 20)) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i) {
            if (buffer[i] == '"')
                quoted = !quoted;
            else if (buffer[i] == '\n' && !quoted)
                return bytes.append(buffer, i);
        }
        bytes.append(buffer, n);
        offset += n;
    }
    return bytes;
}

} // namespace

QByteArray LogToFileExecutor::jsonLine(const Payload& payload, bool includeTimestamp, const QDateTime& now)
{
    JsonValue::Object object;
    if (includeTimestamp && !payload.data.contains(QStringLiteral("_ts")))
        object.emplace_back(QStringLiteral("_ts"), JsonValue(now.toUTC().toString(Qt::ISODate)));
    for (auto it = payload.data.cbegin(); it != payload.data.cend(); ++it) {
        if (!isTimerKey(it.key()))
            object.emplace_back(it.key(), it.value().plainJson({.blobRefText = std::nullopt, .nonFiniteAsNull = true}));
    }
    // Non-finite numbers are null already; what is left is nesting deeper
    // than any reader takes, which the payload itself refuses to hold.
    const auto written = writeJson(JsonValue(std::move(object)),
                                   { .layout = JsonLayout::Compact, .sortKeys = true, .escapeSlashes = true });
    if (!written)
        throw ExecutionError::scriptFailed(1, QStringLiteral("Could not write the payload as JSON: ")
                                                  + jsonWriteErrorText(written.error()));
    return *written;
}

QStringList LogToFileExecutor::csvColumns(const Payload& payload)
{
    QStringList columns;
    for (auto it = payload.data.cbegin(); it != payload.data.cend(); ++it) {
        if (!isTimerKey(it.key()))
            columns.append(it.key());
    }
    std::sort(columns.begin(), columns.end(),
              [](const QString& a, const QString& b) { return lessByCodePoints(a, b); });
    return columns;
}

QString LogToFileExecutor::csvEscaped(const QString& text)
{
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n'))
        return text;
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString LogToFileExecutor::csvRow(const Payload& payload, const QStringList& columns)
{
    QStringList fields;
    fields.reserve(columns.size());
    for (const QString& column : columns) {
        const auto found = payload.data.constFind(column);
        if (found == payload.data.constEnd() || isTimerKey(column))
            fields.append(QString());
        else
            fields.append(csvEscaped(found->stringValue().value_or(QString())));
    }
    return fields.join(u',');
}

QStringList LogToFileExecutor::csvFirstRecord(QByteArrayView bytes)
{
    const QString text = QString::fromUtf8(bytes);
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u',') {
            fields.append(field);
            field.clear();
        } else if (c == u'\n') {
            break;
        } else {
            field += c;
        }
    }
    if (field.endsWith(u'\r'))
        field.chop(1);
    fields.append(field);
    return fields;
}

qsizetype LogToFileExecutor::countLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    // The decoder works when its result is converted: only then is an error known.
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return 0;
    qsizetype lines = 0;
    qsizetype start = 0;
    while (start <= bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        if (end > start)
            ++lines;
        start = end + 1;
    }
    return lines;
}

NodeOutput LogToFileExecutor::execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context)
{
    const QString configuredPath = nodeconfig::text(node.config, QStringLiteral("filePath"), QString());
    if (configuredPath.isEmpty())
        throw ExecutionError::scriptFailed(1, QStringLiteral("No file path configured"));
    const std::expected<QString, SafePathError> safe = SafePathResolver::resolve(resolveTemplate(configuredPath, input));
    if (!safe)
        throw ExecutionError::scriptFailed(1, QStringLiteral("Refused unsafe log path: ") + safe.error().description());
    const QString path = *safe;
    const QString format = nodeconfig::text(node.config, QStringLiteral("format"), QStringLiteral("jsonl"));

    const QString folder = QFileInfo(path).path();
    std::error_code folderError;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(folder).toStdString()), folderError);
    if (folderError)
        throw std::runtime_error((QStringLiteral("Could not create the folder ") + folder + QStringLiteral(": ")
                                  + QString::fromStdString(folderError.message()))
                                     .toStdString());

    const Payload recorded = withoutTimerKeys(input);
    QByteArray record; // everything but the CSV row, which needs the file's header
    if (format == u"text") {
        record = resolveTemplate(nodeconfig::text(node.config, QStringLiteral("lineTemplate"), QStringLiteral("{{timestamp}}")),
                                 recorded)
                     .toUtf8();
    } else if (format != u"csv") {
        record = jsonLine(recorded, nodeconfig::flag(node.config, QStringLiteral("includeTimestamp"), true),
                          context.clock().now());
    }

    {
        const QByteArray native = QFile::encodeName(path);
        FileDescriptor fd(::open(native.constData(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666));
        if (fd.get() < 0)
            failWithErrno(QStringLiteral("Could not open the log file"), path);
        // Held until the record is written: another run appending to the
        // same file waits, so a CSV header is written once and never between
        // rows.
        while (::flock(fd.get(), LOCK_EX) != 0) {
            if (errno != EINTR)
                failWithErrno(QStringLiteral("Could not lock the log file"), path);
        }
        if (format == u"csv") {
            struct stat status {};
            if (::fstat(fd.get(), &status) != 0)
                failWithErrno(QStringLiteral("Could not read the log file"), path);
            if (status.st_size == 0) {
                const QStringList columns = csvColumns(recorded);
                QStringList header;
                for (const QString& column : columns)
                    header.append(csvEscaped(column));
                record = (header.join(u',') + u'\n' + csvRow(recorded, columns)).toUtf8();
            } else {
                record = csvRow(recorded, csvFirstRecord(headerBytes(fd.get()))).toUtf8();
            }
        }
        record.append('\n');
        if (!writeAll(fd.get(), record))
            failWithErrno(QStringLiteral("Could not write the log file"), path);
    }

    m_suppressor.recordRun(context, { path }, suppressSeconds);

    Payload output = input;
    output.data.insert(QStringLiteral("logFile"), PayloadValue::string(path));
    output.data.insert(QStringLiteral("linesWritten"), PayloadValue::number(double(countLines(path))));
    output.data.insert(QStringLiteral("written"), PayloadValue::boolean(true));
    return NodeOutput::payload(output);
}
