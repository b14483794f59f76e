#include "triggers/filewatchhub.h"

#include "platform/filenames.h"

#include <cstring>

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
    connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { readEvents(false); });
    return true;
}

int FileWatchHub::addWatch(Client& client, const QString& folder, quint32 mask, const AddWatch& add)
{
    if (m_fd < 0 && !open())
        return -1;
    const QByteArray path = encodeFileName(folder);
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

namespace {

// What is held read from the kernel and not yet handed out, at most: past
// it the kernel's own queue fills, and its overflow makes the watchers
// rescan.
constexpr std::size_t kHeldBytesCap = 8 * 1024 * 1024;

}  // namespace

void FileWatchHub::takeQueued()
{
    if (m_fd < 0)
        return;
    alignas(inotify_event) char buffer[64 * 1024];
    while (m_heldBytes < kHeldBytesCap) {
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length <= 0) {
            m_drainedAt = QDateTime::currentDateTimeUtc();
            break;
        }
        m_held.push_back(Chunk{m_drainedAt, ++m_reads, std::vector<char>(buffer, buffer + length)});
        m_heldBytes += std::size_t(length);
    }
    // Taken in outside a hand-out (a watcher's listing reads the queue so its
    // paths are as new as the events): the kernel's queue is empty now, so
    // the notifier would not call for these; the next turn hands them out.
    if (!m_reading && !m_held.empty())
        continueLater();
}

void FileWatchHub::readEvents(bool whole)
{
    // A client that asks for events while it is handed one gets them after.
    if (m_fd < 0 || m_reading)
        return;
    m_reading = true;
    Slice slice = startSlice();
    for (;;) {
        // The kernel's queue is emptied first, every turn, however long the
        // events held take to hand out.
        takeQueued();
        if (m_held.empty())
            break;
        while (!m_held.empty()) {
            if (!whole && slice.spent())
                break;
            // A reference to the front stays valid while clients add chunks behind it.
            Chunk& chunk = m_held.front();
            inotify_event header;
            std::memcpy(&header, chunk.bytes.data() + chunk.at, sizeof header);
            const char* name = chunk.bytes.data() + chunk.at + sizeof header;
            chunk.at += sizeof header + header.len;
            m_backlogSince = chunk.since;
            m_eventRead = chunk.read;
            // The name is padded with zeroes up to its length; kept whole,
            // whatever bytes it holds.
            const QString decoded = header.len ? decodeFileName(QByteArrayView(name, qstrnlen(name, header.len)))
                                               : QString();
            dispatch(header.wd, header.mask, decoded);
            if (chunk.at >= chunk.bytes.size()) {
                m_heldBytes -= chunk.bytes.size();
                m_held.pop_front();
            }
        }
        if (!whole)
            break;
    }
    m_reading = false;
    // While events are held, the next turn goes on with them (and reads the
    // kernel first); the notifier would only call again for what is held.
    const bool holding = !m_held.empty();
    if (m_notifier)
        m_notifier->setEnabled(!holding);
    if (holding)
        continueLater();
}

void FileWatchHub::continueLater()
{
    if (m_continuing)
        return;
    m_continuing = true;
    // Posted: what is already waiting for the main thread (input, redraws)
    // goes first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_continuing = false;
            readEvents(false);
        },
        Qt::QueuedConnection);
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
