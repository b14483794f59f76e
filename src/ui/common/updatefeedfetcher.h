#pragma once

#include "ui/common/updateavailability.h"

// Fetches the update feed with libcurl on a pool thread and hands the body to
// the caller's thread. The feed is outside input: only http and https (also
// for redirects, at most five), a 30-second time-out, and at most 1 MiB of
// body; anything else counts as a failed fetch.
class CurlFeedFetcher final : public UpdateFeedFetching {
public:
    static inline constexpr qsizetype maxBodyBytes = 1 << 20;
    static inline constexpr long timeoutSeconds = 30;

    void fetch(const QUrl& url, QObject* context, std::function<void(std::optional<QByteArray>)> done) override;

    // The blocking fetch itself, on the calling thread.
    static std::optional<QByteArray> fetchBlocking(const QUrl& url);
};
