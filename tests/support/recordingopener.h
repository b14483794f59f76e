#pragma once

#include "platform/desktopopener.h"

#include <QStringList>

#include <mutex>

// Records what would have been opened or shown, and answers `answer`.
class RecordingOpener final : public DesktopOpening {
public:
    bool openUrl(const QUrl& url, std::stop_token) override
    {
        std::lock_guard lock(mutex);
        opened << url.toString();
        return answer;
    }
    bool revealFile(const QString& path, std::stop_token) override
    {
        std::lock_guard lock(mutex);
        revealed << path;
        return answer;
    }
    QStringList openedURLs()
    {
        std::lock_guard lock(mutex);
        return opened;
    }
    QStringList revealedPaths()
    {
        std::lock_guard lock(mutex);
        return revealed;
    }

    std::mutex mutex;
    QStringList opened;
    QStringList revealed;
    bool answer = true;
};
