#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>
#include <stop_token>

// One child process started from an argument list (never through a shell of
// ours), with its standard output and standard error collected whole. Both
// pipes are drained while the child runs, so a child that writes more than a
// pipe holds never stalls. The child leads its own process group: a stop
// request sends SIGTERM to the whole group, then SIGKILL to what is left
// after the grace period, so a script's own children stop with it.
struct ProcessSpec {
    // Path of the executable; it is not looked up on the PATH (callers that
    // want that use QStandardPaths::findExecutable first).
    QString program;
    // The arguments after the program name.
    QStringList arguments;
    // The whole environment of the child; absent: this process's environment.
    std::optional<QHash<QString, QString>> environment;
    // Absent: this process's working directory.
    std::optional<QString> workingDirectory;

    enum class Input { Inherit, Null, Bytes };
    Input input = Input::Inherit;
    // Written to the child's standard input when `input` is Bytes; the pipe
    // is closed afterwards.
    QByteArray inputBytes;

    // How long a stopped child has between SIGTERM and SIGKILL.
    int terminateGraceMilliseconds = 2000;
};

struct ProcessOutcome {
    // The exit code, or the signal number for a child ended by a signal.
    int terminationStatus = 0;
    bool endedBySignal = false;
    // True when the run was stopped through the stop token (the child was
    // signalled; terminationStatus tells how it ended).
    bool stopped = false;
    QByteArray standardOutput;
    QByteArray standardError;
};

struct ProcessStartError {
    int systemError = 0; // errno
    QString program;
    // "Could not start /path: No such file or directory"
    QString message() const;
};

// Blocks the calling thread until the child has exited and both of its
// streams have ended (or, after a stop request, until the child's group is
// gone). Safe to call from many threads at once.
std::expected<ProcessOutcome, ProcessStartError> runProcess(const ProcessSpec& spec, std::stop_token stop = {});

// This process's environment as a map, for callers that add to it.
QHash<QString, QString> currentProcessEnvironment();

// Decodes a stream as UTF-8; bytes that are not valid UTF-8 give empty text
// for the whole stream.
QString decodeUtf8Strictly(const QByteArray& bytes);
