#include "ui/common/updatefeedfetcher.h"

#include "platform/backgroundqueue.h"
#include "platform/httpclient.h"


#include <chrono>

HttpFeedFetcher::HttpFeedFetcher(std::shared_ptr<HttpClient> client, BackgroundQueue& reads)
    : m_client(std::move(client)), m_reads(&reads)
{
}

std::optional<QByteArray> HttpFeedFetcher::fetchBlocking(const QUrl& url) const
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return std::nullopt;
    HttpRequest request;
    request.url = url.toEncoded();
    request.headers = {{"User-Agent", "Ferrowisps update check"}};
    request.maxRedirects = 5;
    request.idleTimeout = std::chrono::seconds(15);
    request.totalTimeout = std::chrono::seconds(timeoutSeconds);
    request.maxResponseBytes = maxBodyBytes;
    const auto response = m_client->send(request);
    if (!response || response->status < 200 || response->status > 299)
        return std::nullopt;
    return response->body;
}

void HttpFeedFetcher::fetch(const QUrl& url, QObject* context, std::function<void(std::optional<QByteArray>)> done)
{
    // The client is shared with the job: it may outlive this fetcher.
    const bool started = m_reads->run(
        context, [url, fetcher = *this] { return fetcher.fetchBlocking(url); },
        [done](std::optional<QByteArray> body) { done(std::move(body)); });
    // The application quits: a check asked for now ends as a failed one.
    if (!started)
        done(std::nullopt);
}
