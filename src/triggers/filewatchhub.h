#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QUuid>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// The one inotify instance every file and folder watcher of the process
// shares. The system allows a user few instances (128 by default, counted
// across every program the user runs) but many watches, so one trigger per
// instance stopped working silently past a hundred or so armed watchers.
//
// The kernel gives one watch descriptor per folder and instance: two
// watchers of one folder share it, and its watch is removed only when the
// last of them lets go. Every event of a descriptor goes to each watcher
// that holds it; a queue overflow goes to every watcher.
//
// It also keeps what each watcher cannot watch (no instance, no watch, its
// folder gone), by trigger node, for the library card and the editor.
//
// A flood of events (thousands of files dropped in a folder) is handed out in
// slices of a frame's work, the event loop turning between them, so input
// and redraws wait at most one slice. The kernel's queue is still emptied
// at every turn: waiting events are held here, not left to overflow it.
//
// Main thread only.
class FileWatchHub final : public QObject {
    Q_OBJECT
public:
    class Client {
    public:
        virtual ~Client() = default;
        // An event of a descriptor the client holds; `name` is empty for
        // the watched folder itself, and kept whole whatever its bytes
        // (decodeFileName).
        virtual void watchEvent(int wd, quint32 mask, const QString& name) = 0;
        // The kernel's queue overflowed: events of every watch were lost.
        virtual void watchesOverflowed() = 0;
    };

    // How a folder's watch is added: inotify_add_watch(2) unless a test puts
    // its own in front of it. Returns the descriptor, or -1 with errno set.
    using AddWatch = std::function<int(int fd, const QByteArray& path, quint32 mask)>;

    explicit FileWatchHub(QObject* parent = nullptr);
    ~FileWatchHub() override;

    // Opens the instance unless it is open; false (errno set) when the
    // system refuses one. A later call tries again.
    [[nodiscard]] bool open();
    bool isOpen() const { return m_fd >= 0; }

    // Watches the folder for the client: the descriptor, or -1 with errno.
    int addWatch(Client& client, const QString& folder, quint32 mask, const AddWatch& add = {});
    // Lets go of one descriptor, or of every descriptor the client holds.
    void removeWatch(Client& client, int wd);
    void removeWatches(Client& client);

    // How long one turn of the event loop hands out events at most (and the
    // watchers' own work on a burst takes); at least one event goes out per
    // turn.
    static constexpr std::chrono::nanoseconds defaultSlice = std::chrono::milliseconds(8);
    void setSlice(std::chrono::nanoseconds slice) { m_slice = slice; }

    // One turn's share of a burst, started now: the first item always goes,
    // the next ones while the slice lasts.
    class Slice {
    public:
        explicit Slice(std::chrono::nanoseconds length) : m_length(length) { m_started.start(); }
        // Asked before each item: true when it waits for the next turn.
        bool spent()
        {
            if (!m_tookOne) {
                m_tookOne = true;
                return false;
            }
            return std::chrono::nanoseconds(m_started.nsecsElapsed()) >= m_length;
        }

    private:
        std::chrono::nanoseconds m_length;
        QElapsedTimer m_started;
        bool m_tookOne = false;
    };
    Slice startSlice() const { return Slice(m_slice); }

    // Takes in what inotify has queued now, and hands out everything held,
    // without waiting for the event loop (the kernel queues an event before
    // the change's call returns).
    void processPendingEvents() { readEvents(true); }
    // Reads what the kernel has queued now into the events held, handing
    // none out.
    void takeQueued();
    // When the queue was last read empty before the events being handed out
    // now: those events, and whatever an overflow among them lost, came later.
    QDateTime backlogSince() const { return m_backlogSince; }
    // Reads of the kernel's queue that brought events, numbered from 1: how
    // many so far, and which one brought the event being handed out. What a
    // client learns from the disk itself (a rescan) is as new as every
    // event read by then, however long those take to be handed out.
    quint64 readsSoFar() const { return m_reads; }
    quint64 eventRead() const { return m_eventRead; }

    // What a watcher cannot watch, by its trigger node; nothing clears it.
    void setProblem(const QUuid& nodeID, const std::optional<QString>& text);
    std::optional<QString> problem(const QUuid& nodeID) const;
    const QHash<QUuid, QString>& problems() const { return m_problems; }

signals:
    // Announced queued, once for any number of changes made together.
    void problemsChanged();

private:
    // Events read from the kernel in one read(2), with when the queue was
    // last read empty before it.
    struct Chunk {
        QDateTime since;
        quint64 read = 0;
        std::vector<char> bytes;
        std::size_t at = 0;
    };

    void readEvents(bool whole);
    void continueLater();
    void dispatch(int wd, quint32 mask, const QString& name);

    int m_fd = -1;
    QDateTime m_drainedAt = QDateTime::currentDateTimeUtc();
    QDateTime m_backlogSince = m_drainedAt;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::deque<Chunk> m_held;
    std::size_t m_heldBytes = 0;
    std::chrono::nanoseconds m_slice = defaultSlice;
    quint64 m_reads = 0;
    quint64 m_eventRead = 0;
    bool m_reading = false;
    bool m_continuing = false;
    QHash<int, QList<Client*>> m_holders;
    QHash<QUuid, QString> m_problems;
    bool m_announcing = false;
};
