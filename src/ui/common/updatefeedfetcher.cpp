#include "ui/common/updatefeedfetcher.h"

#include "platform/httpclient.h"

#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <chrono>

HttpFeedFetcher::HttpFeedFetcher(std::shared_ptr<HttpClient> client) : m_client(std::move(client)) { }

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
    QPointer<QObject> receiver(context);
    // The client is shared with the task: it may outlive this fetcher.
    QThreadPool::globalInstance()->start([url, receiver, fetcher = HttpFeedFetcher(m_client), done = std::move(done)] {
        std::optional<QByteArray> body = fetcher.fetchBlocking(url);
        if (!receiver)
            return;
        QMetaObject::invokeMethod(
            receiver.data(), [done, body = std::move(body)] { done(body); }, Qt::QueuedConnection);
    });
}
