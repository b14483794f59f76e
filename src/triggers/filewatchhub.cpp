#include "triggers/filewatchhub.h"

#include <QFile>

#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>

FileWatchHub::FileWatchHub(QObject* parent) : QObject(parent) { }

FileWatchHub::~FileWatchHub()
{
    m_notifier.reset();
    if (m_fd >= 0)
        ::close(m_fd);
}

bool FileWatchHub::open()
{
    if (m_fd >= 0)
        return true;
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return false;
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { readEvents(); });
    return true;
}

int FileWatchHub::addWatch(Client& client, const QString& folder, quint32 mask, const AddWatch& add)
{
    if (m_fd < 0 && !open())
        return -1;
    const QByteArray path = QFile::encodeName(folder);
    const int wd = add ? add(m_fd, path, mask) : ::inotify_add_watch(m_fd, path.constData(), mask);
    if (wd < 0)
        return wd;
    QList<Client*>& holders = m_holders[wd];
    if (!holders.contains(&client))
        holders.append(&client);
    return wd;
}

void FileWatchHub::removeWatch(Client& client, int wd)
{
    auto found = m_holders.find(wd);
    if (found == m_holders.end())
        return;
    found->removeAll(&client);
    if (!found->isEmpty())
        return;
    m_holders.erase(found);
    // The kernel answers with IN_IGNORED, which finds no holder.
    if (m_fd >= 0)
        ::inotify_rm_watch(m_fd, wd);
}

void FileWatchHub::removeWatches(Client& client)
{
    QList<int> held;
    for (auto it = m_holders.cbegin(); it != m_holders.cend(); ++it) {
        if (it->contains(&client))
            held.append(it.key());
    }
    for (int wd : std::as_const(held))
        removeWatch(client, wd);
}

void FileWatchHub::readEvents()
{
    if (m_fd < 0)
        return;
    alignas(inotify_event) char buffer[64 * 1024];
    m_backlogSince = m_drainedAt;
    for (;;) {
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length <= 0) {
            m_drainedAt = QDateTime::currentDateTimeUtc();
            return;
        }
        for (char* at = buffer; at < buffer + length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            at += sizeof(inotify_event) + event->len;
            const QString name = event->len ? QFile::decodeName(event->name) : QString();
            dispatch(event->wd, event->mask, name);
        }
    }
}

void FileWatchHub::dispatch(int wd, quint32 mask, const QString& name)
{
    if (mask & IN_Q_OVERFLOW) {
        QList<Client*> everyone;
        for (const QList<Client*>& holders : std::as_const(m_holders)) {
            for (Client* client : holders) {
                if (!everyone.contains(client))
                    everyone.append(client);
            }
        }
        for (Client* client : std::as_const(everyone)) {
            // A client may let go of its watches while an earlier one is told.
            bool stillHolds = false;
            for (const QList<Client*>& holders : std::as_const(m_holders))
                stillHolds = stillHolds || holders.contains(client);
            if (stillHolds)
                client->watchesOverflowed();
        }
        return;
    }
    // A copy: a client may add or remove watches while it takes the event.
    const QList<Client*> holders = m_holders.value(wd);
    for (Client* client : holders) {
        if (m_holders.value(wd).contains(client))
            client->watchEvent(wd, mask, name);
    }
    if (mask & IN_IGNORED)
        m_holders.remove(wd);
}

void FileWatchHub::setProblem(const QUuid& nodeID, const std::optional<QString>& text)
{
    const auto found = m_problems.constFind(nodeID);
    if (text) {
        if (found != m_problems.constEnd() && *found == *text)
            return;
        m_problems.insert(nodeID, *text);
    } else {
        if (found == m_problems.constEnd())
            return;
        m_problems.erase(found);
    }
    if (m_announcing)
        return;
    m_announcing = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_announcing = false;
            emit problemsChanged();
        },
        Qt::QueuedConnection);
}

std::optional<QString> FileWatchHub::problem(const QUuid& nodeID) const
{
    const auto found = m_problems.constFind(nodeID);
    if (found == m_problems.constEnd())
        return std::nullopt;
    return *found;
}
