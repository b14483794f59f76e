#pragma once

#include "ui/common/updateavailability.h"

#include <memory>

class BackgroundQueue;
class HttpClient;

// Fetches the update feed with the HTTP client it is given on the read pool
// it is given and hands the body to the caller's thread (the main thread),
// unless the caller has gone by then. The feed is outside input: only
// http and https (also for redirects, at most five), a 30-second time-out, at
// most 1 MiB of body and a successful status; anything else counts as a
// failed fetch.
class HttpFeedFetcher final : public UpdateFeedFetching {
public:
    static inline constexpr qsizetype maxBodyBytes = 1 << 20;
    static inline constexpr int timeoutSeconds = 30;

    // The pool's owner waits for its jobs before it goes.
    HttpFeedFetcher(std::shared_ptr<HttpClient> client, BackgroundQueue& reads);

    void fetch(const QUrl& url, QObject* context, std::function<void(std::optional<QByteArray>)> done) override;

    // The blocking fetch itself, on the calling thread.
    std::optional<QByteArray> fetchBlocking(const QUrl& url) const;

private:
    std::shared_ptr<HttpClient> m_client;
    BackgroundQueue* m_reads;
};
