#pragma once

#include "triggers/filewatchhub.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Which folder a path names: its device and inode, links followed.
struct FolderIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    friend bool operator==(const FolderIdentity&, const FolderIdentity&) = default;
};

// The folder `path` names now, if it names one.
std::optional<FolderIdentity> folderIdentity(const QString& path);

// Tells when a path may have come to name another folder, or none, or one
// where there was none: a folder on the way to it renamed, removed or
// made, a link on the way re-pointed. A watch follows a folder, not its
// path; this watches every folder on the way (its parent, the parent's
// parent, up to "/") for the name that leads on, and says "look again".
// The owner compares what the path names with what it watches.
class PathFollower final : private FileWatchHub::Client {
public:
    PathFollower(FileWatchHub& hub, std::function<void()> lookAgain);
    ~PathFollower() override;
    PathFollower(const PathFollower&) = delete;
    PathFollower& operator=(const PathFollower&) = delete;

    // Watches the folders on the way to `path` that exist now (called again
    // after each "look again": the folders on the way may be others now).
    void follow(const QString& path);
    void stop();

private:
    void watchEvent(int wd, quint32 mask, const QString& name) override;
    void watchesOverflowed() override;
    void watchWay(const QString& way, QHash<int, QStringList>& onTheWay, int linksFollowed);

    FileWatchHub& m_hub;
    std::function<void()> m_lookAgain;
    // Watch descriptor to the names that lead on from that folder (two when
    // a link on the way leads back to a folder already on it).
    QHash<int, QStringList> m_onTheWay;
};
