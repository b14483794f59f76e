#include "platform/processrunner.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QStringDecoder>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// A file descriptor closed when it goes out of scope.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) { }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

bool makePipe(Fd& readEnd, Fd& writeEnd)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    readEnd.reset(fds[0]);
    writeEnd.reset(fds[1]);
    return true;
}

// Null-terminated arrays of C strings built from Qt texts, kept alive together.
class CStringArray {
public:
    void append(QByteArray text) { m_storage.push_back(std::move(text)); }
    char* const* data()
    {
        m_pointers.clear();
        for (QByteArray& text : m_storage)
            m_pointers.push_back(text.data());
        m_pointers.push_back(nullptr);
        return m_pointers.data();
    }

private:
    std::vector<QByteArray> m_storage;
    std::vector<char*> m_pointers;
};

// A name that can stand before "=" in an environment entry.
bool isUsableVariableName(const QString& name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('=')) && !name.contains(QChar(0));
}

// Blocks SIGPIPE on this thread while the child's input is written, so a child
// that closes its input early gives EPIPE instead of killing the application.
class SigpipeBlock {
public:
    SigpipeBlock()
    {
        sigset_t pipeOnly;
        sigemptyset(&pipeOnly);
        sigaddset(&pipeOnly, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeOnly, &m_previous);
    }
    ~SigpipeBlock()
    {
        sigset_t pipeOnly;
        sigemptyset(&pipeOnly);
        sigaddset(&pipeOnly, SIGPIPE);
        if (!sigismember(&m_previous, SIGPIPE)) {
            // Consume a SIGPIPE our own write raised before unblocking it.
            const timespec none {};
            while (sigtimedwait(&pipeOnly, nullptr, &none) == SIGPIPE) { }
        }
        pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }

private:
    sigset_t m_previous;
};

int openPidFd(pid_t pid)
{
#ifdef SYS_pidfd_open
    return int(::syscall(SYS_pidfd_open, pid, 0));
#else
    return -1;
#endif
}

bool hasExited(pid_t pid)
{
    siginfo_t info {};
    // WNOWAIT leaves the child unreaped, so its process group id stays
    // reserved until the end and a late signal can never hit a stranger.
    if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
        return errno == ECHILD;
    return info.si_pid == pid;
}

} // namespace

QString ProcessStartError::message() const
{
    return QStringLiteral("Could not start %1: %2").arg(program, QString::fromLocal8Bit(std::strerror(systemError)));
}

QHash<QString, QString> currentProcessEnvironment()
{
    QHash<QString, QString> variables;
    const QProcessEnvironment system = QProcessEnvironment::systemEnvironment();
    for (const QString& name : system.keys())
        variables.insert(name, system.value(name));
    return variables;
}

QString decodeUtf8Strictly(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return QString();
    return text;
}

std::expected<ProcessOutcome, ProcessStartError> runProcess(const ProcessSpec& spec, std::stop_token stop)
{
    const auto startError = [&spec](int error) {
        return std::unexpected(ProcessStartError { error, spec.program });
    };
    if (spec.program.isEmpty())
        return startError(ENOENT);

    Fd outRead, outWrite, errRead, errWrite, inRead, inWrite, wakeRead, wakeWrite;
    if (!makePipe(outRead, outWrite) || !makePipe(errRead, errWrite) || !makePipe(wakeRead, wakeWrite))
        return startError(errno);
    if (spec.input == ProcessSpec::Input::Bytes && !makePipe(inRead, inWrite))
        return startError(errno);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outWrite.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errWrite.get(), STDERR_FILENO);
    if (spec.input == ProcessSpec::Input::Bytes)
        posix_spawn_file_actions_adddup2(&actions, inRead.get(), STDIN_FILENO);
    else if (spec.input == ProcessSpec::Input::Null)
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    QByteArray directory;
    if (spec.workingDirectory) {
        directory = QFile::encodeName(*spec.workingDirectory);
        posix_spawn_file_actions_addchdir_np(&actions, directory.constData());
    }

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t noSignals, defaultSignals;
    sigemptyset(&noSignals);
    sigemptyset(&defaultSignals);
    for (int sig : { SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM })
        sigaddset(&defaultSignals, sig);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    posix_spawnattr_setsigdefault(&attributes, &defaultSignals);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes,
        short(POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));

    const QByteArray program = QFile::encodeName(spec.program);
    CStringArray argv;
    argv.append(program);
    for (const QString& argument : spec.arguments)
        argv.append(argument.toUtf8());

    CStringArray envp;
    char* const* environment = environ;
    if (spec.environment) {
        for (auto it = spec.environment->cbegin(); it != spec.environment->cend(); ++it) {
            if (!isUsableVariableName(it.key()) || it.value().contains(QChar(0)))
                continue;
            envp.append(it.key().toUtf8() + '=' + it.value().toUtf8());
        }
        environment = envp.data();
    }

    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.constData(), &actions, &attributes, argv.data(), environment);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0)
        return startError(spawned);

    outWrite.reset();
    errWrite.reset();
    inRead.reset();
    Fd pidFd(openPidFd(pid));

    // A stop request from any thread wakes the poll below.
    const int wakeFd = wakeWrite.get();
    std::stop_callback onStop(stop, [wakeFd] {
        const char byte = 1;
        [[maybe_unused]] const auto written = ::write(wakeFd, &byte, 1);
    });

    std::optional<SigpipeBlock> sigpipeBlock;
    qsizetype inputOffset = 0;
    if (inWrite.isOpen()) {
        sigpipeBlock.emplace();
        ::fcntl(inWrite.get(), F_SETFL, ::fcntl(inWrite.get(), F_GETFL) | O_NONBLOCK);
        if (spec.inputBytes.isEmpty())
            inWrite.reset();
    }

    ProcessOutcome outcome;
    using Clock = std::chrono::steady_clock;
    std::optional<Clock::time_point> killDeadline;
    bool killed = false;
    bool exited = false;
    char buffer[65536];

    while (true) {
        const bool streamsOpen = outRead.isOpen() || errRead.isOpen();
        if (!streamsOpen && exited)
            break;
        if (outcome.stopped && exited && killed)
            break; // Whatever still holds the pipes left the group; stop waiting for it.

        std::vector<pollfd> fds;
        const auto watch = [&fds](const Fd& fd, short events) {
            if (fd.isOpen())
                fds.push_back(pollfd { fd.get(), events, 0 });
        };
        watch(outRead, POLLIN);
        watch(errRead, POLLIN);
        watch(inWrite, POLLOUT);
        if (!outcome.stopped)
            watch(wakeRead, POLLIN);
        if (!exited)
            watch(pidFd, POLLIN);

        int timeout = -1;
        if (killDeadline && !killed) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*killDeadline - Clock::now());
            timeout = int(std::max<qint64>(0, left.count()));
        }
        // Without a process descriptor the exit is noticed by looking again.
        if (!exited && !pidFd.isOpen() && (outcome.stopped || !streamsOpen))
            timeout = timeout < 0 ? 50 : std::min(timeout, 50);

        const int ready = ::poll(fds.data(), nfds_t(fds.size()), timeout);
        if (ready < 0 && errno != EINTR)
            break;

        for (const pollfd& entry : fds) {
            if (entry.revents == 0)
                continue;
            if (entry.fd == outRead.get() || entry.fd == errRead.get()) {
                const ssize_t count = ::read(entry.fd, buffer, sizeof buffer);
                if (count > 0) {
                    (entry.fd == outRead.get() ? outcome.standardOutput : outcome.standardError).append(buffer, count);
                } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
                    (entry.fd == outRead.get() ? outRead : errRead).reset();
                }
            } else if (entry.fd == inWrite.get()) {
                const ssize_t count = ::write(entry.fd, spec.inputBytes.constData() + inputOffset,
                    size_t(spec.inputBytes.size() - inputOffset));
                if (count > 0)
                    inputOffset += count;
                if ((count < 0 && errno != EAGAIN && errno != EINTR) || inputOffset >= spec.inputBytes.size())
                    inWrite.reset();
            } else if (entry.fd == wakeRead.get()) {
                outcome.stopped = true;
            } else if (entry.fd == pidFd.get()) {
                exited = true;
            }
        }

        if (!exited && !pidFd.isOpen())
            exited = hasExited(pid);
        if (!outcome.stopped && stop.stop_requested())
            outcome.stopped = true;
        if (outcome.stopped) {
            if (!killDeadline) {
                ::kill(-pid, SIGTERM);
                inWrite.reset();
                killDeadline = Clock::now() + std::chrono::milliseconds(spec.terminateGraceMilliseconds);
            } else if (!killed && Clock::now() >= *killDeadline) {
                ::kill(-pid, SIGKILL);
                killed = true;
            }
            if (exited && !killed && !outRead.isOpen() && !errRead.isOpen()) {
                // The leader is gone and the streams ended; make sure nothing
                // of the group survives before the id is released.
                ::kill(-pid, SIGKILL);
                killed = true;
            }
        }
    }

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    if (WIFSIGNALED(status)) {
        outcome.endedBySignal = true;
        outcome.terminationStatus = WTERMSIG(status);
    } else {
        outcome.terminationStatus = WEXITSTATUS(status);
    }
    return outcome;
}
