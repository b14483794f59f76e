#include "platform/httpclient.h"

#include <curl/curl.h>

#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace {

void initialiseCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool holdsLineBreakOrNul(const QByteArray& text)
{
    return text.contains('\r') || text.contains('\n') || text.contains('\0');
}

// A method or header name that cannot break the request line or header
// block: no blank, control character or colon.
bool isToken(const QByteArray& text)
{
    if (text.isEmpty())
        return false;
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 32 || u == 127 || c == ':')
            return false;
    }
    return true;
}

HttpError error(HttpError::Kind kind, const QString& message)
{
    return HttpError { kind, message };
}

HttpError errorFromCurl(CURLcode code, const char* detail)
{
    const QString text = (detail && *detail) ? QString::fromUtf8(detail) : QString::fromUtf8(curl_easy_strerror(code));
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
        return error(HttpError::Kind::UnsupportedScheme, text);
    case CURLE_URL_MALFORMAT:
        return error(HttpError::Kind::InvalidRequest, text);
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
        return error(HttpError::Kind::CannotConnect, text);
    case CURLE_OPERATION_TIMEDOUT:
        return error(HttpError::Kind::TimedOut, httpTimeoutMessage(text));
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
        return error(HttpError::Kind::ConnectionLost, text);
    case CURLE_TOO_MANY_REDIRECTS:
        return error(HttpError::Kind::TooManyRedirects, text);
    case CURLE_FILESIZE_EXCEEDED:
        return error(HttpError::Kind::TooLarge, text);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return error(HttpError::Kind::Tls, text);
    default:
        return error(HttpError::Kind::Other, text);
    }
}

} // namespace

QString httpTimeoutMessage(const QString& curlText)
{
    // A whole-transfer or connect deadline: "... after 501 milliseconds ..."
    // or "... after 501 ms ...".
    static const QRegularExpression deadline(QStringLiteral("after (\\d+) (?:milliseconds|ms)\\b"));
    if (const QRegularExpressionMatch match = deadline.match(curlText); match.hasMatch())
        return QStringLiteral("no answer within %1 ms").arg(match.captured(1));
    // The idle limit: "Operation too slow. Less than 1 bytes/sec transferred
    // the last 60 seconds".
    static const QRegularExpression idle(QStringLiteral("the last (\\d+) seconds"));
    if (const QRegularExpressionMatch match = idle.match(curlText); match.hasMatch())
        return QStringLiteral("nothing arrived for %1 s").arg(match.captured(1));
    return QStringLiteral("no answer in time");
}

namespace {

// Scheme, host and port of a URL, as curl's URL parser reads it.
struct Origin {
    QByteArray scheme;
    QByteArray host;
    QByteArray port;
    bool operator==(const Origin&) const = default;
};

std::optional<Origin> originOf(const QByteArray& url)
{
    CURLU* handle = curl_url();
    std::optional<Origin> origin;
    if (curl_url_set(handle, CURLUPART_URL, url.constData(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK) {
        Origin found;
        char* part = nullptr;
        if (curl_url_get(handle, CURLUPART_SCHEME, &part, 0) == CURLUE_OK) {
            found.scheme = QByteArray(part).toLower();
            curl_free(part);
        }
        if (curl_url_get(handle, CURLUPART_HOST, &part, 0) == CURLUE_OK) {
            found.host = QByteArray(part).toLower();
            curl_free(part);
        }
        if (curl_url_get(handle, CURLUPART_PORT, &part, CURLU_DEFAULT_PORT) == CURLUE_OK) {
            found.port = QByteArray(part);
            curl_free(part);
        }
        origin = found;
    }
    curl_url_cleanup(handle);
    return origin;
}

bool isWebScheme(const QByteArray& scheme)
{
    return scheme == "http" || scheme == "https";
}

// One transfer's collected reply.
struct Reply {
    HttpHeaders headers;
    QByteArray body;
    std::optional<qint64> limit;
    bool overLimit = false;
    // The request's connection check and its first refusal.
    const HttpRequest* request = nullptr;
    std::optional<QString> refusal;
};

// Opens the socket for an address only when the request's check admits it.
curl_socket_t openCheckedSocket(void* context, curlsocktype purpose, curl_sockaddr* address)
{
    auto* reply = static_cast<Reply*>(context);
    if (purpose == CURLSOCKTYPE_IPCXN && reply->request && reply->request->connectionCheck) {
        const QHostAddress host(&address->addr);
        quint16 port = 0;
        if (address->family == AF_INET)
            port = ntohs(reinterpret_cast<const sockaddr_in*>(&address->addr)->sin_port);
        else if (address->family == AF_INET6)
            port = ntohs(reinterpret_cast<const sockaddr_in6*>(&address->addr)->sin6_port);
        if (std::optional<QString> refusal = reply->request->connectionCheck(host.toString(), port)) {
            if (!reply->refusal)
                reply->refusal = std::move(refusal);
            return CURL_SOCKET_BAD;
        }
    }
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

size_t collectBody(char* data, size_t size, size_t count, void* context)
{
    auto* reply = static_cast<Reply*>(context);
    const size_t bytes = size * count;
    if (reply->limit && reply->body.size() + qint64(bytes) > *reply->limit) {
        reply->overLimit = true;
        return CURL_WRITEFUNC_ERROR;
    }
    reply->body.append(data, qsizetype(bytes));
    return bytes;
}

size_t collectHeader(char* data, size_t size, size_t count, void* context)
{
    auto* reply = static_cast<Reply*>(context);
    const size_t bytes = size * count;
    const QByteArray line = QByteArray(data, qsizetype(bytes)).trimmed();
    if (line.startsWith("HTTP/")) {
        reply->headers.clear(); // a new response (after 100 Continue) starts over
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        reply->headers.append({ line.left(colon).trimmed(), line.mid(colon + 1).trimmed() });
    }
    return bytes;
}

// A curl multi handle with its one easy handle. The easy handle keeps its
// connections between transfers, so a slot handed back to the pool and taken
// again talks to a known host over the open connection.
struct Slot {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    Slot()
    {
        multi = curl_multi_init();
        easy = curl_easy_init();
    }
    ~Slot()
    {
        curl_easy_cleanup(easy);
        curl_multi_cleanup(multi);
    }
    Slot(const Slot&) = delete;
    Slot& operator=(const Slot&) = delete;
};

// The transfers under way in every client of the process, for its quit.
struct ProcessTransfers {
    std::mutex mutex;
    std::vector<CURLM*> transfers;
    std::atomic<int> quits = 0;
};

ProcessTransfers& processTransfers()
{
    static ProcessTransfers transfers;
    return transfers;
}

} // namespace

struct HttpClient::Private {
    CURLSH* share = nullptr;
    bool keepCookies = false;
    std::mutex shareLocks[CURL_LOCK_DATA_LAST];
    QMutex poolMutex;
    std::vector<std::unique_ptr<Slot>> idle;
    // The multi handles of the transfers under way, so a shut-down can wake
    // them; a handle is listed only while its transfer runs, which keeps it
    // alive for a wake-up made under the lock.
    std::mutex transfersMutex;
    std::vector<CURLM*> transfers;
    std::atomic<bool> isShutDown = false;

    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* context)
    {
        static_cast<Private*>(context)->shareLocks[data].lock();
    }
    static void unlock(CURL*, curl_lock_data data, void* context)
    {
        static_cast<Private*>(context)->shareLocks[data].unlock();
    }

    std::unique_ptr<Slot> take()
    {
        {
            QMutexLocker locker(&poolMutex);
            if (!idle.empty()) {
                std::unique_ptr<Slot> slot = std::move(idle.back());
                idle.pop_back();
                return slot;
            }
        }
        return std::make_unique<Slot>();
    }

    void give(std::unique_ptr<Slot> slot)
    {
        QMutexLocker locker(&poolMutex);
        if (idle.size() < 16)
            idle.push_back(std::move(slot));
    }

    // One hop: no redirects followed by curl.
    std::expected<HttpResponse, HttpError> transfer(Slot& slot, const QByteArray& method, const QByteArray& url,
        const HttpHeaders& headers, const std::optional<QByteArray>& body, const HttpRequest& request,
        std::stop_token stop, QByteArray* redirectTarget);
};

HttpClient::HttpClient() : HttpClient(Options {}) { }

HttpClient::HttpClient(Options options) : d(std::make_unique<Private>())
{
    initialiseCurlOnce();
    d->keepCookies = options.keepCookies;
    d->share = curl_share_init();
    curl_share_setopt(d->share, CURLSHOPT_LOCKFUNC, &Private::lock);
    curl_share_setopt(d->share, CURLSHOPT_UNLOCKFUNC, &Private::unlock);
    curl_share_setopt(d->share, CURLSHOPT_USERDATA, d.get());
    curl_share_setopt(d->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(d->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    // A share that holds cookies makes its own jar, in memory only, and
    // every handle on the share reads and writes it.
    if (options.keepCookies)
        curl_share_setopt(d->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
}

HttpClient::~HttpClient()
{
    d->idle.clear();
    curl_share_cleanup(d->share);
}

void HttpClient::beginProcessQuit()
{
    ProcessTransfers& process = processTransfers();
    std::lock_guard lock(process.mutex);
    ++process.quits;
    for (CURLM* multi : process.transfers)
        curl_multi_wakeup(multi);
}

void HttpClient::endProcessQuit()
{
    ProcessTransfers& process = processTransfers();
    std::lock_guard lock(process.mutex);
    Q_ASSERT(process.quits > 0);
    --process.quits;
}

void HttpClient::shutDown()
{
    std::lock_guard lock(d->transfersMutex);
    d->isShutDown = true;
    for (CURLM* multi : d->transfers)
        curl_multi_wakeup(multi);
}

std::shared_ptr<HttpClient> HttpClient::shared()
{
    static const std::shared_ptr<HttpClient> client = std::make_shared<HttpClient>();
    return client;
}

std::expected<HttpResponse, HttpError> HttpClient::Private::transfer(Slot& slot, const QByteArray& method,
    const QByteArray& url, const HttpHeaders& headers, const std::optional<QByteArray>& body,
    const HttpRequest& request, std::stop_token stop, QByteArray* redirectTarget)
{
    CURL* easy = slot.easy;
    curl_easy_reset(easy);
    char errorText[CURL_ERROR_SIZE] = {};
    Reply reply;
    reply.limit = request.maxResponseBytes;
    reply.request = &request;

    curl_easy_setopt(easy, CURLOPT_SHARE, share);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // A transfer cancelled while its host name is still being looked up
    // (a resolver that does not answer) ends at once: the lookup's thread is
    // left to finish on its own rather than waited for.
    curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collectBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &collectHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &reply);
    const long idleSeconds = std::max<long>(1, long((request.idleTimeout.count() + 999) / 1000));
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(request.idleTimeout.count()));
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, idleSeconds);
    if (request.totalTimeout)
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(request.totalTimeout->count()));
    if (request.maxResponseBytes)
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(*request.maxResponseBytes));
    // The empty file name switches the cookie engine on without reading
    // any file; the jar itself is the share's.
    if (keepCookies)
        curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
    curl_slist* resolve = nullptr;
    for (const QByteArray& entry : request.resolveOverrides)
        resolve = curl_slist_append(resolve, entry.constData());
    if (resolve)
        curl_easy_setopt(easy, CURLOPT_RESOLVE, resolve);
    if (request.freshConnection)
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    if (request.connectionCheck) {
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &openCheckedSocket);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &reply);
        curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
        curl_easy_setopt(easy, CURLOPT_PROXY, "");
    }

    if (method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.constData());
    }
    if (body) {
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body->size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body->constData());
        if (method != "POST")
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.constData());
    }

    curl_slist* list = nullptr;
    bool hasContentType = false;
    for (const auto& [name, value] : headers) {
        hasContentType = hasContentType || name.compare("Content-Type", Qt::CaseInsensitive) == 0;
        // "Name;" sends a header with an empty value; "Name:" would remove it.
        const QByteArray line = value.isEmpty() ? name + ';' : name + ": " + value;
        list = curl_slist_append(list, line.constData());
    }
    // curl would otherwise add a form Content-Type and wait for 100 Continue.
    if (body && !hasContentType)
        list = curl_slist_append(list, "Content-Type:");
    list = curl_slist_append(list, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);

    CURLM* multi = slot.multi;
    curl_multi_add_handle(multi, easy);
    std::optional<CURLcode> result;
    bool cancelled = false;
    {
        // Listed before the first look at the flag: a shut-down either sees
        // this transfer and wakes it, or came first and is seen below.
        ProcessTransfers& process = processTransfers();
        {
            std::lock_guard lock(transfersMutex);
            transfers.push_back(multi);
        }
        {
            std::lock_guard lock(process.mutex);
            process.transfers.push_back(multi);
        }
        std::stop_callback wake(stop, [multi] { curl_multi_wakeup(multi); });
        while (!result) {
            if (stop.stop_requested() || isShutDown || process.quits > 0) {
                cancelled = true;
                break;
            }
            int running = 0;
            if (curl_multi_perform(multi, &running) != CURLM_OK)
                break;
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
                    result = message->data.result;
            }
            if (result || running == 0)
                break;
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
        {
            std::lock_guard lock(process.mutex);
            process.transfers.erase(std::find(process.transfers.begin(), process.transfers.end(), multi));
        }
        std::lock_guard lock(transfersMutex);
        transfers.erase(std::find(transfers.begin(), transfers.end(), multi));
    }
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    char* location = nullptr;
    if (result == CURLE_OK && redirectTarget && curl_easy_getinfo(easy, CURLINFO_REDIRECT_URL, &location) == CURLE_OK
        && location)
        *redirectTarget = QByteArray(location);
    curl_multi_remove_handle(multi, easy);
    curl_slist_free_all(list);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    if (resolve) {
        curl_easy_setopt(easy, CURLOPT_RESOLVE, nullptr);
        curl_slist_free_all(resolve);
    }
    // Frees the handle's list of cookie files (a reset would drop it
    // unfreed); the shared jar keeps its cookies.
    if (keepCookies)
        curl_easy_setopt(easy, CURLOPT_COOKIEFILE, nullptr);

    if (cancelled)
        return std::unexpected(error(HttpError::Kind::Cancelled, QStringLiteral("The request was cancelled")));
    if (reply.overLimit)
        return std::unexpected(error(HttpError::Kind::TooLarge, QStringLiteral("The response is larger than %1 bytes")
                                                                    .arg(*request.maxResponseBytes)));
    if (!result)
        return std::unexpected(error(HttpError::Kind::Other, QStringLiteral("The transfer could not run")));
    if (*result == CURLE_COULDNT_CONNECT && reply.refusal)
        return std::unexpected(error(HttpError::Kind::Refused, *reply.refusal));
    if (*result != CURLE_OK)
        return std::unexpected(errorFromCurl(*result, errorText));

    HttpResponse response;
    response.status = int(status);
    response.headers = std::move(reply.headers);
    response.body = std::move(reply.body);
    response.url = url;
    return response;
}

std::expected<HttpResponse, HttpError> HttpClient::send(const HttpRequest& request, std::stop_token stop) const
{
    if (!isToken(request.method))
        return std::unexpected(error(HttpError::Kind::InvalidRequest,
            QStringLiteral("Invalid HTTP method: %1").arg(QString::fromUtf8(request.method))));
    for (const auto& [name, value] : request.headers) {
        if (!isToken(name) || holdsLineBreakOrNul(value))
            return std::unexpected(error(HttpError::Kind::InvalidRequest,
                QStringLiteral("Invalid header: %1").arg(QString::fromUtf8(name))));
    }
    if (std::optional<HttpError> problem = httpUrlProblem(request.url))
        return std::unexpected(*problem);
    if (d->isShutDown || processTransfers().quits > 0)
        return std::unexpected(error(HttpError::Kind::Cancelled, QStringLiteral("The request was cancelled")));

    QByteArray url = request.url;
    QByteArray method = request.method;
    std::optional<QByteArray> body = request.body;
    HttpHeaders headers = request.headers;

    std::unique_ptr<Slot> slot = d->take();
    for (int hop = 0;; ++hop) {
        QByteArray redirect;
        auto response = d->transfer(*slot, method, url, headers, body, request, stop,
            request.followRedirects ? &redirect : nullptr);
        const bool isRedirect = response && !redirect.isEmpty()
            && (response->status == 301 || response->status == 302 || response->status == 303
                || response->status == 307 || response->status == 308);
        if (!isRedirect) {
            d->give(std::move(slot));
            return response;
        }
        if (hop >= request.maxRedirects) {
            d->give(std::move(slot));
            return std::unexpected(error(HttpError::Kind::TooManyRedirects,
                QStringLiteral("More than %1 redirects").arg(request.maxRedirects)));
        }
        const std::optional<Origin> next = originOf(redirect);
        if (!next || !isWebScheme(next->scheme) || next->host.isEmpty()) {
            d->give(std::move(slot));
            return std::unexpected(error(HttpError::Kind::UnsupportedScheme,
                QStringLiteral("Redirect to an unsupported URL: %1").arg(QString::fromUtf8(redirect))));
        }
        const std::optional<Origin> current = originOf(url);
        if (!current || !(*current == *next)) {
            // Credentials were meant for the first host only.
            headers.removeIf([&request](const QPair<QByteArray, QByteArray>& header) {
                for (const QByteArray& name : request.credentialHeaders)
                    if (header.first.compare(name, Qt::CaseInsensitive) == 0)
                        return true;
                return false;
            });
        }
        // A 303, and a 301 or 302 answering a POST, turn into a GET without a body.
        if (response->status == 303 || ((response->status == 301 || response->status == 302) && method == "POST")) {
            if (method != "HEAD")
                method = "GET";
            body.reset();
            headers.removeIf([](const QPair<QByteArray, QByteArray>& header) {
                return header.first.compare("Content-Type", Qt::CaseInsensitive) == 0
                    || header.first.compare("Content-Length", Qt::CaseInsensitive) == 0;
            });
        }
        url = redirect;
    }
}

std::optional<QByteArray> httpHeaderValue(const HttpHeaders& headers, const QByteArray& name)
{
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

QString httpErrorKindName(HttpError::Kind kind)
{
    switch (kind) {
    case HttpError::Kind::InvalidRequest: return QStringLiteral("Invalid request");
    case HttpError::Kind::UnsupportedScheme: return QStringLiteral("Unsupported scheme");
    case HttpError::Kind::CannotConnect: return QStringLiteral("Cannot connect");
    case HttpError::Kind::TimedOut: return QStringLiteral("Timed out");
    case HttpError::Kind::ConnectionLost: return QStringLiteral("Connection lost");
    case HttpError::Kind::Cancelled: return QStringLiteral("Cancelled");
    case HttpError::Kind::TooLarge: return QStringLiteral("Too large");
    case HttpError::Kind::TooManyRedirects: return QStringLiteral("Too many redirects");
    case HttpError::Kind::Tls: return QStringLiteral("TLS failure");
    case HttpError::Kind::Refused: return QStringLiteral("Refused");
    case HttpError::Kind::Other: return QStringLiteral("Transfer failed");
    }
    return QString();
}

std::optional<HttpError> httpUrlProblem(const QByteArray& url)
{
    for (char c : url) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 32 || u == 127)
            return error(HttpError::Kind::InvalidRequest, QStringLiteral("Invalid URL"));
    }
    const std::optional<Origin> origin = originOf(url);
    if (!origin)
        return error(HttpError::Kind::InvalidRequest, QStringLiteral("Invalid URL"));
    if (!isWebScheme(origin->scheme))
        return error(HttpError::Kind::UnsupportedScheme,
            QStringLiteral("Unsupported URL scheme: %1").arg(QString::fromUtf8(origin->scheme)));
    if (origin->host.isEmpty())
        return error(HttpError::Kind::InvalidRequest, QStringLiteral("Invalid URL"));
    return std::nullopt;
}

QByteArray httpUrlFromText(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray wire;
    wire.reserve(utf8.size());
    for (char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80) {
            wire += '%';
            wire += QByteArray::number(u, 16).toUpper();
        } else {
            wire += c;
        }
    }
    return wire;
}

QByteArray percentEncodeQueryComponent(const QString& text)
{
    return text.toUtf8().toPercentEncoding();
}
