#include "shim/shim.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QStringDecoder>
#include <QTimer>

#include <curl/curl.h>

#include <cerrno>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcShim, "com.ferrowisps.app.mcp-shim")

namespace McpShim {

namespace {

constexpr qint64 maxTokenBytes = 256;
constexpr qint64 maxPortBytes = 16;
// How long the application may take to publish its credentials after a
// launch, and how often the files are read meanwhile.
constexpr int credentialWaitMs = 10'000;
constexpr int credentialPollMs = 250;
// A flow run is answered after at most 60 s on the server; the shim waits
// well beyond that so a long run's answer is never cut off (and the request
// never sent twice).
constexpr long requestTimeoutSeconds = 120;
constexpr long connectTimeoutSeconds = 5;

const QByteArray unavailableLine
    = R"({"jsonrpc":"2.0","id":null,"error":{"code":-32000,"message":"Ferrowisps MCP server unavailable"}})" "\n";
const QByteArray unreachableLine
    = R"({"jsonrpc":"2.0","id":null,"error":{"code":-32000,"message":"Ferrowisps MCP server unreachable"}})" "\n";

QString folderName()
{
#ifdef NDEBUG
    return QStringLiteral("Ferrowisps");
#else
    return QStringLiteral("Ferrowisps-debug");
#endif
}

std::optional<QString> readTrimmed(const QString& path, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(limit + 1);
    if (bytes.size() > limit)
        return std::nullopt;
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = QString(decoder.decode(bytes)).trimmed();
    if (decoder.hasError() || text.isEmpty())
        return std::nullopt;
    return text;
}

std::optional<quint16> parsePort(QString text)
{
    bool negative = false;
    if (text.startsWith(u'+') || text.startsWith(u'-')) {
        negative = text.startsWith(u'-');
        text.remove(0, 1);
    }
    if (text.isEmpty())
        return std::nullopt;
    quint32 value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + quint32(c.unicode() - u'0');
        if (value > 65535)
            return std::nullopt;
    }
    if (negative && value != 0)
        return std::nullopt;
    return quint16(value);
}

void writeOut(const QByteArray& bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        written += n;
    }
}

size_t collect(char* data, size_t size, size_t count, void* target)
{
    static_cast<QByteArray*>(target)->append(data, qsizetype(size * count));
    return size * count;
}

void launchApplicationHidden(const QString& path)
{
    // The application itself, by absolute path and an argument list: no
    // shell ever reads the path.
    QProcess process;
    process.setProgram(path);
    process.setArguments({QStringLiteral("--hidden")});
    // Standard output is the assistant's protocol channel: the application
    // must never write into it.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    if (!process.startDetached())
        qCWarning(lcShim).noquote() << "MCP shim could not start" << path;
}

// Reads the credentials; when they are missing, starts the application (once)
// and polls for them until the deadline.
std::optional<Credentials> resolveServerCredentials(const QString& folder, const std::optional<QString>& application)
{
    if (auto found = readServerCredentials(folder))
        return found;
    if (application) {
        qCInfo(lcShim) << "MCP server creds absent; launching app hidden";
        launchApplicationHidden(*application);
    }
    std::optional<Credentials> found;
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(credentialPollMs);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        found = readServerCredentials(folder);
        if (found)
            loop.quit();
    });
    QTimer::singleShot(credentialWaitMs, &loop, &QEventLoop::quit);
    poll.start();
    loop.exec();
    return found ? found : readServerCredentials(folder);
}

}  // namespace

QString supportFolder()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + u'/' + folderName();
}

std::optional<QString> applicationPath()
{
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/ferrowisps");
    const QFileInfo info(path);
    if (!info.isFile() || !info.isExecutable())
        return std::nullopt;
    return info.absoluteFilePath();
}

std::optional<Credentials> readServerCredentials(const QString& folder)
{
    const auto token = readTrimmed(folder + QStringLiteral("/mcp-token"), maxTokenBytes);
    if (!token)
        return std::nullopt;
    const auto portText = readTrimmed(folder + QStringLiteral("/mcp-port"), maxPortBytes);
    if (!portText)
        return std::nullopt;
    const auto port = parsePort(*portText);
    if (!port)
        return std::nullopt;
    return Credentials{*token, *port};
}

Outcome forwardLine(const Credentials& credentials, const QByteArray& line)
{
    CURL* curl = curl_easy_init();
    if (!curl)
        return {Outcome::Kind::ConnectionFailed, {}};
    const QByteArray url = "http://127.0.0.1:" + QByteArray::number(credentials.port) + "/mcp";
    const QByteArray authorization = "Authorization: Bearer " + credentials.token.toUtf8();
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, authorization.constData());
    headers = curl_slist_append(headers, "Content-Type: application/json");
    headers = curl_slist_append(headers, "Host: 127.0.0.1");
    headers = curl_slist_append(headers, "Expect:");
    QByteArray body;
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, line.constData());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(line.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, requestTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, connectTimeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
    const CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);

    if (code != CURLE_OK) {
        qCWarning(lcShim).noquote() << "MCP round-trip transport error:" << curl_easy_strerror(code);
        // Only a refused or unmade connection proves the server never saw
        // the line; anything later (a time-out, a dropped reply) may follow a
        // run that is already going.
        if (code == CURLE_COULDNT_CONNECT || code == CURLE_COULDNT_RESOLVE_HOST)
            return {Outcome::Kind::ConnectionFailed, {}};
        return {Outcome::Kind::Failed, {}};
    }
    if (body.isEmpty())
        return status == 202 ? Outcome{Outcome::Kind::Reply, {}} : Outcome{Outcome::Kind::Failed, {}};
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(body);
    if (decoder.hasError()) {
        qCWarning(lcShim) << "MCP round-trip: the reply is not UTF-8";
        return {Outcome::Kind::Failed, {}};
    }
    return {Outcome::Kind::Reply, body};
}

int run()
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const QString folder = supportFolder();
    const std::optional<QString> application = applicationPath();
    std::optional<Credentials> credentials = resolveServerCredentials(folder, application);
    if (!credentials) {
        qCCritical(lcShim) << "MCP shim could not resolve a running server within timeout";
        writeOut(unavailableLine);
        curl_global_cleanup();
        return 0;
    }

    QByteArray pending;
    char buffer[65536];
    bool atEnd = false;
    while (!atEnd) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            atEnd = true;
            if (pending.isEmpty())
                break;
            pending.append('\n');  // the last line without a terminator
        } else {
            pending.append(buffer, n);
        }
        qsizetype newline;
        while ((newline = pending.indexOf('\n')) >= 0) {
            QByteArray line = pending.left(newline);
            pending.remove(0, newline + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            if (line.isEmpty())
                continue;
            Outcome outcome = forwardLine(*credentials, line);
            if (outcome.kind == Outcome::Kind::ConnectionFailed) {
                // The server is gone or moved: read the files again (which may
                // start the application) and post the line once more.
                if (auto renewed = resolveServerCredentials(folder, application)) {
                    credentials = renewed;
                    outcome = forwardLine(*credentials, line);
                }
            }
            if (outcome.kind != Outcome::Kind::Reply) {
                qCCritical(lcShim) << "MCP shim: round-trip failed after re-resolve";
                writeOut(unreachableLine);
                continue;
            }
            if (outcome.reply.isEmpty())
                continue;
            outcome.reply.replace('\n', QByteArray());
            outcome.reply.append('\n');
            writeOut(outcome.reply);
        }
    }
    curl_global_cleanup();
    return 0;
}

}  // namespace McpShim
