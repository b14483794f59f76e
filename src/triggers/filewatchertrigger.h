#pragma once

#include "model/payload.h"
#include "model/workflownode.h"
#include "triggers/triggerprotocol.h"

#include <QHash>
#include <QSocketNotifier>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class TimeoutScheduling;
class WallClock;

// The coarse kind of a file by its extension: "Images", "Videos", "Audio",
// "Documents", "Spreadsheets", "Presentations", "Archives" or "Other".
QString fileKind(const QString& fileName);

// Fires a flow when files change ("trigger.file_changed" watches one file,
// "trigger.directory_changed" a folder and, by choice, everything below it).
// Watches through inotify; each path's changes wait out a quiet period of
// 0.8 s and then fire once with the last change.
class FileWatcherTrigger final : public TriggerProtocol {
public:
    enum class Mode { File, Directory };

    static constexpr double debounceInterval = 0.8;

    FileWatcherTrigger(const WorkflowNode& node, Mode mode, const WallClock& clock, TimeoutScheduling& scheduler);
    ~FileWatcherTrigger() override;

    void start() override;
    void stop() override;

    QString watchPath() const { return m_watchPath; }
    std::optional<QString> filterFileName() const { return m_filterFileName; }
    bool recursive() const { return m_recursive; }
    bool isWatching() const { return m_fd >= 0; }
    // Takes in what inotify has queued now, without waiting for the event
    // loop (the kernel queues an event before the change's call returns).
    void processPendingEvents() { readEvents(); }

    // How a folder's watch is added: inotify_add_watch(2) unless a test puts
    // its own in front of it (the system's watch limit cannot be lowered for
    // one test). Returns the watch descriptor, or -1 with errno set.
    using AddWatch = std::function<int(int fd, const QByteArray& path, quint32 mask)>;
    void setAddWatch(AddWatch addWatch) { m_addWatch = std::move(addWatch); }

private:
    void readEvents();
    void addWatch(const QString& folder, bool andBelow);
    int addOneWatch(const QString& folder);
    void reportUnwatched(const QString& folder, int unwatched);
    void reportContentsAsCreated(const QString& folder);
    void handle(const QString& path, quint32 mask);
    void deliver(const QString& path);

    const WallClock& m_clock;
    TimeoutScheduling& m_scheduler;
    const Mode m_mode;
    QString m_watchPath;
    std::optional<QString> m_filterFileName;
    bool m_recursive = false;
    QString m_eventTypeFilter;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QHash<int, QString> m_watches;  // watch descriptor to folder
    struct Pending {
        QUuid timeoutID;
        Payload payload;
    };
    QHash<QString, Pending> m_pending;
    std::shared_ptr<FileWatcherTrigger*> m_self;
    AddWatch m_addWatch;
};
