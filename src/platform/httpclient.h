#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// Value of the first header named `name` (compared without case), if any.
std::optional<QByteArray> httpHeaderValue(const HttpHeaders& headers, const QByteArray& name);

// One outgoing request. Only http and https are spoken, on the first hop and
// on every redirect.
struct HttpRequest {
    // Sent as written ("GET", "POST", "PATCH", …).
    QByteArray method = "GET";
    // The full URL, already encoded as it goes on the wire.
    QByteArray url;
    // In order; a name given twice is sent twice.
    HttpHeaders headers;
    // Sent with its length when present (also when empty).
    std::optional<QByteArray> body;

    // The request fails as timed out when no byte moves for this long
    // (connecting included).
    std::chrono::milliseconds idleTimeout { 60000 };
    // A limit on the whole exchange; none by default.
    std::optional<std::chrono::milliseconds> totalTimeout;

    // Redirects are followed hop by hop so each one is checked: only http and
    // https, at most `maxRedirects`, and a hop to another host, port or scheme
    // drops the headers named in `credentialHeaders` (compared without case).
    bool followRedirects = true;
    int maxRedirects = 10;
    QList<QByteArray> credentialHeaders { "Authorization" };

    // The response body may not be longer (none: no limit).
    std::optional<qint64> maxResponseBytes;

    // Asked for every address a connection is about to be opened to (each
    // hop, each address a name resolves to), with the numeric address and
    // port; a returned text refuses it, and a request that reaches no
    // admitted address fails as Refused with the first such text. With a
    // check, every request opens a fresh connection and no proxy is used, so
    // the address checked is the one that answers.
    std::function<std::optional<QString>(const QString& address, quint16 port)> connectionCheck;

    // Opens a new connection for this request instead of a kept-alive one.
    // On a kept-alive connection that the server has closed, the library
    // sends the request again by itself; a caller that counts its own sends
    // (and may not repeat a POST) asks for this.
    bool freshConnection = false;

    // Fixed name lookups, "host:port:address" (tests point names at
    // 127.0.0.1 this way).
    QList<QByteArray> resolveOverrides;
};

struct HttpResponse {
    int status = 0;
    // The final response's headers, in order, names as the server wrote them.
    HttpHeaders headers;
    QByteArray body;
    // The URL that answered (after redirects).
    QByteArray url;
};

// Why no response came. Callers decide on retries from the kind: a lost
// connection is told apart from one that never opened.
struct HttpError {
    enum class Kind {
        InvalidRequest,    // URL that does not parse, header with CR/LF/NUL, bad method
        UnsupportedScheme, // not http or https, first hop or redirect
        CannotConnect,     // host not found, connection refused
        TimedOut,
        ConnectionLost,    // the connection closed before a whole response came
        Cancelled,         // the stop token was triggered
        TooLarge,          // the body passed maxResponseBytes
        TooManyRedirects,
        Tls,
        Refused,           // the connection check refused every address
        Other,
    };
    Kind kind = Kind::Other;
    QString message;
};

QString httpErrorKindName(HttpError::Kind kind);

// What a timed-out transfer says, from curl's own text ("Operation timed out
// after 501 milliseconds with 0 bytes received"): the wait in plain words,
// without curl's wording and byte counts.
QString httpTimeoutMessage(const QString& curlText);

// The one outgoing HTTP client of the application, on libcurl. Connections,
// name lookups and TLS sessions are shared by every request made through one
// client, so repeated calls to a host reuse an open connection. send() blocks
// the calling thread (a worker, never the main thread); many threads may send
// at once. A stop request aborts the transfer at once.
class HttpClient {
public:
    struct Options {
        // Cookies the servers set are kept in memory for this client's
        // later requests (never written to disk).
        bool keepCookies = false;
    };

    HttpClient();
    explicit HttpClient(Options options);
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    std::expected<HttpResponse, HttpError> send(const HttpRequest& request, std::stop_token stop = {}) const;

    // Cancels every request under way, which then fails as Cancelled at
    // once whatever its server does, and every later one before it is sent:
    // for an owner that quits and must not wait for any server. From any
    // thread; for good.
    void shutDown();

    // The process quits: from beginProcessQuit() until endProcessQuit(),
    // every request under way in any client, whoever made it, fails as
    // Cancelled at once whatever its server does, and so does every request
    // before it is sent. The quit must wait for no server, and it cannot
    // reach the clients that node executors and agent tools make for
    // themselves. The end is for a process that goes on after an
    // application's quit (a test making the next one). From any thread;
    // calls nest.
    static void beginProcessQuit();
    static void endProcessQuit();

    // A process-wide client for callers that keep none of their own.
    static std::shared_ptr<HttpClient> shared();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Why a URL cannot be sent (unparsable, or a scheme other than http and
// https), or nothing when it can. send() checks the same before it sends.
std::optional<HttpError> httpUrlProblem(const QByteArray& url);

// A URL typed as text, in its wire form: characters outside ASCII are
// percent-encoded as UTF-8; everything else stays as written (a blank or a
// control character keeps the URL from parsing).
QByteArray httpUrlFromText(const QString& text);

// Percent-encodes text for a URL's query part: everything except the
// unreserved characters (letters, digits, "-", ".", "_", "~").
QByteArray percentEncodeQueryComponent(const QString& text);
