#include "triggers/pathfollower.h"

#include "platform/filenames.h"

#include <QDir>

#include <climits>
#include <unistd.h>
#include <sys/inotify.h>
#include <sys/stat.h>

namespace {

// Only what changes where a name leads. Added to whatever mask a watcher of
// the same folder gave its watch (one watch per folder and instance), never
// in its place.
constexpr quint32 kOnTheWayMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF
                                  | IN_ONLYDIR | IN_MASK_ADD;

}  // namespace

std::optional<FolderIdentity> folderIdentity(const QString& path)
{
    struct stat info {};
    if (path.isEmpty() || ::stat(encodeFileName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::nullopt;
    return FolderIdentity{quint64(info.st_dev), quint64(info.st_ino)};
}

PathFollower::PathFollower(FileWatchHub& hub, std::function<void()> lookAgain)
    : m_hub(hub), m_lookAgain(std::move(lookAgain))
{
}

PathFollower::~PathFollower()
{
    stop();
}

void PathFollower::follow(const QString& path)
{
    QHash<int, QStringList> onTheWay;
    if (m_hub.open())
        watchWay(path, onTheWay, 0);
    for (auto it = m_onTheWay.cbegin(); it != m_onTheWay.cend(); ++it) {
        if (!onTheWay.contains(it.key()))
            m_hub.removeWatch(*this, it.key());
    }
    m_onTheWay = std::move(onTheWay);
}

// Watches each folder on the way for the name that leads on; where that
// name is a link, the way it leads is watched too (renaming a folder a
// link leads through changes what the path names, as re-pointing it does).
void PathFollower::watchWay(const QString& way, QHash<int, QStringList>& onTheWay, int linksFollowed)
{
    if (!way.startsWith(u'/'))
        return;
    const QStringList names = way.split(u'/', Qt::SkipEmptyParts);
    QString folder = QStringLiteral("/");
    for (qsizetype i = 0; i < names.size(); ++i) {
        const int wd = m_hub.addWatch(*this, folder, kOnTheWayMask);
        // A folder not there (or not readable): its making is seen on the
        // watch of the one before it.
        if (wd < 0)
            return;
        QStringList& leading = onTheWay[wd];
        if (!leading.contains(names[i]))
            leading.append(names[i]);
        const QString next = folder == u"/" ? folder + names[i] : folder + u'/' + names[i];
        // As many links as the system follows in one path.
        if (linksFollowed < 40) {
            QByteArray target(PATH_MAX, Qt::Uninitialized);
            const ssize_t length = ::readlink(encodeFileName(next).constData(), target.data(), size_t(target.size()));
            if (length > 0) {
                target.truncate(length);
                QString through = decodeFileName(target);
                if (!through.startsWith(u'/'))
                    through = folder + u'/' + through;
                const QStringList rest = names.mid(i + 1);
                watchWay(QDir::cleanPath(rest.isEmpty() ? through : through + u'/' + rest.join(u'/')), onTheWay,
                         linksFollowed + 1);
            }
        }
        folder = next;
    }
}

void PathFollower::stop()
{
    for (auto it = m_onTheWay.cbegin(); it != m_onTheWay.cend(); ++it)
        m_hub.removeWatch(*this, it.key());
    m_onTheWay.clear();
}

void PathFollower::watchEvent(int wd, quint32 mask, const QString& name)
{
    const auto found = m_onTheWay.constFind(wd);
    if (found == m_onTheWay.constEnd())
        return;
    bool moved = (mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0;
    if (!moved && (mask & (IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO)))
        moved = found->contains(name);
    if (mask & IN_IGNORED)
        m_onTheWay.remove(wd);
    if (moved)
        m_lookAgain();
}

// Lost events may have been any of these.
void PathFollower::watchesOverflowed()
{
    m_lookAgain();
}
