#include "ui/common/updatefeedfetcher.h"

#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <curl/curl.h>

namespace {

struct Sink {
    QByteArray body;
    bool overflow = false;
};

size_t writeBody(char* data, size_t size, size_t count, void* user)
{
    auto* sink = static_cast<Sink*>(user);
    const size_t bytes = size * count;
    if (sink->body.size() + qsizetype(bytes) > CurlFeedFetcher::maxBodyBytes) {
        sink->overflow = true;
        return 0;  // makes curl stop with a write error
    }
    sink->body.append(data, qsizetype(bytes));
    return bytes;
}

}  // namespace

std::optional<QByteArray> CurlFeedFetcher::fetchBlocking(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!initialised)
        return std::nullopt;
    CURL* curl = curl_easy_init();
    if (!curl)
        return std::nullopt;
    Sink sink;
    const QByteArray address = url.toEncoded();
    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, timeoutSeconds);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(maxBodyBytes));
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Ferrowisps update check");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    const CURLcode result = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    if (result != CURLE_OK || sink.overflow)
        return std::nullopt;
    return sink.body;
}

void CurlFeedFetcher::fetch(const QUrl& url, QObject* context, std::function<void(std::optional<QByteArray>)> done)
{
    QPointer<QObject> receiver(context);
    QThreadPool::globalInstance()->start([url, receiver, done = std::move(done)] {
        std::optional<QByteArray> body = fetchBlocking(url);
        if (!receiver)
            return;
        QMetaObject::invokeMethod(
            receiver.data(), [done, body = std::move(body)] { done(body); }, Qt::QueuedConnection);
    });
}
