#pragma once

#include <QString>

#include <expected>
#include <optional>

#include <sys/types.h>

// The data folder is held by one process at a time: a lock on the file
// "ferrowisps.lock" in the folder, taken before the database is opened and
// held for the life of the process. The lock is the kernel's (flock), so it
// holds across sessions, displays and users of one home, and goes with the
// process however it ends. The holder writes its process id into the file, so
// a start that is refused can say which process holds the folder.
class DataFolderLock {
public:
    struct Held {
        // The holder's process id as it wrote it; none while it has not yet
        // written it (it took the lock a moment ago).
        std::optional<pid_t> pid;
        QString lockFile;
    };
    struct Failure {
        // Held by another process: who.
        std::optional<Held> heldBy;
        // Otherwise why the lock could not be taken (the file could not be
        // opened or locked).
        QString message;
    };

    static inline const QString fileName = QStringLiteral("ferrowisps.lock");

    // Takes the lock of `folder` without waiting.
    static std::expected<DataFolderLock, Failure> take(const QString& folder);

    DataFolderLock(DataFolderLock&& other) noexcept;
    DataFolderLock& operator=(DataFolderLock&& other) noexcept;
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;
    // Lets the folder go.
    ~DataFolderLock();

    QString lockFile() const { return m_path; }

    // The sentence a refused start says.
    static QString refusal(const Failure& failure, const QString& folder);

private:
    DataFolderLock(int descriptor, QString path) : m_descriptor(descriptor), m_path(std::move(path)) { }
    int m_descriptor = -1;
    QString m_path;
};
