#include "triggers/appeventtrigger.h"

#include "model/nodeconfig.h"
#include "platform/timeoutscheduling.h"
#include "platform/wallclock.h"
#include "triggers/triggerservices.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <unistd.h>

namespace {

// Programs that run other programs: the program they run names the application.
bool isLauncher(const QString& executable)
{
    static const QSet<QString> launchers{QStringLiteral("env"),     QStringLiteral("sh"),     QStringLiteral("bash"),
                                         QStringLiteral("python3"), QStringLiteral("python"), QStringLiteral("perl"),
                                         QStringLiteral("java"),    QStringLiteral("gjs"),    QStringLiteral("node")};
    return launchers.contains(executable);
}

QString baseName(const QString& path)
{
    return path.section(QLatin1Char('/'), -1);
}

} // namespace

std::optional<DesktopEntry> parseDesktopEntry(const QByteArray& text, const QString& id, const QString& localeName)
{
    QHash<QString, QString> values;
    bool inEntry = false;
    for (const QByteArray& rawLine : text.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == u"[Desktop Entry]";
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (inEntry && equals > 0)
            values.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    if (values.value(QStringLiteral("Type")) != u"Application" || values.value(QStringLiteral("Hidden")) == u"true"
        || values.value(QStringLiteral("Name")).isEmpty())
        return std::nullopt;
    DesktopEntry entry;
    entry.id = id;
    const QString language = localeName.section(QLatin1Char('_'), 0, 0);
    entry.name = values.value(QStringLiteral("Name[%1]").arg(localeName),
                              values.value(QStringLiteral("Name[%1]").arg(language), values.value(QStringLiteral("Name"))));
    // "Exec" may start with "env NAME=value …" or a launcher; the program
    // is the first word that is neither.
    QString program = values.value(QStringLiteral("TryExec"));
    if (program.isEmpty()) {
        const QStringList words = values.value(QStringLiteral("Exec")).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        for (const QString& word : words) {
            const QString unquoted = word.startsWith(QLatin1Char('"')) ? word.mid(1).chopped(word.endsWith(QLatin1Char('"')) ? 1 : 0) : word;
            if (unquoted.contains(QLatin1Char('=')) || unquoted.startsWith(QLatin1Char('-')) || isLauncher(baseName(unquoted)))
                continue;
            program = unquoted;
            break;
        }
    }
    entry.executable = baseName(program);
    entry.windowClass = values.value(QStringLiteral("StartupWMClass"));
    entry.icon = values.value(QStringLiteral("Icon"));
    if (entry.executable.isEmpty() && entry.windowClass.isEmpty())
        return std::nullopt;
    return entry;
}

SystemApplicationWatcher& SystemApplicationWatcher::shared()
{
    static SystemApplicationWatcher* watcher = [] {
        // Never destroyed: triggers remove their observers from it until the
        // very end of the process.
        auto* scheduler = new QtTimeoutScheduler;
        return new SystemApplicationWatcher(Places{}, *scheduler);
    }();
    return *watcher;
}

namespace {

// A listing starts no timers.
class NoTimeouts final : public TimeoutScheduling {
public:
    void schedule(const QUuid&, double, std::function<void()>) override { }
    void cancel(const QUuid&) override { }
    void cancelAll() override { }
};

}  // namespace

QList<SystemApplicationWatcher::Listed> SystemApplicationWatcher::runningApplications()
{
    return runningApplications(Places{});
}

QList<SystemApplicationWatcher::Listed> SystemApplicationWatcher::runningApplications(Places places)
{
    // A watcher of its own, on the calling thread, that never watches.
    NoTimeouts none;
    const SystemApplicationWatcher watcher(std::move(places), none);
    watcher.loadEntries();
    QHash<QString, QString> icons;
    for (const DesktopEntry& entry : std::as_const(watcher.m_entriesByExecutable))
        icons.insert(entry.id, entry.icon);
    QList<Listed> listed;
    const QHash<QString, RunningApplication> running = watcher.scanProcesses();
    for (const RunningApplication& application : running)
        listed.append({application, icons.value(application.bundleID)});
    return listed;
}

SystemApplicationWatcher::SystemApplicationWatcher(Places places, TimeoutScheduling& scheduler, QObject* parent)
    : QObject(parent), m_places(std::move(places)), m_scheduler(scheduler)
{
    if (m_places.applicationFolders.isEmpty())
        m_places.applicationFolders = QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
}

SystemApplicationWatcher::~SystemApplicationWatcher()
{
    m_scheduler.cancel(m_pollID);
    closeDisplay();
}

int SystemApplicationWatcher::addObserver(const QString& event, Callback callback)
{
    const int token = m_nextToken++;
    m_observers.insert(token, Observer{event, std::move(callback)});
    updateWatching();
    return token;
}

void SystemApplicationWatcher::removeObserver(int token)
{
    m_observers.remove(token);
    updateWatching();
}

void SystemApplicationWatcher::updateWatching()
{
    bool processes = false;
    bool windows = false;
    for (const Observer& observer : std::as_const(m_observers)) {
        processes = processes || observer.event != u"activate";
        windows = windows || observer.event == u"activate";
    }
    if (processes || windows)
        loadEntries();
    if (processes && !m_running) {
        // The applications running when watching starts are the baseline.
        m_running = scanProcesses();
        m_scheduler.schedule(m_pollID, pollSeconds, [this] { poll(); });
    } else if (!processes && m_running) {
        m_running.reset();
        m_scheduler.cancel(m_pollID);
    }
    if (windows && !m_display) {
        if (openDisplay())
            m_active = activeApplication();
    } else if (!windows && m_display) {
        closeDisplay();
    }
}

void SystemApplicationWatcher::loadEntries() const
{
    m_entriesLoaded = true;
    m_entriesByExecutable.clear();
    m_entriesByWindowClass.clear();
    const QString locale = QLocale::system().name();
    // Earlier folders win: the user's own entries come first.
    for (const QString& folder : std::as_const(m_places.applicationFolders)) {
        QDirIterator files(folder, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QString id = QDir(folder).relativeFilePath(path);
            id.chop(int(qstrlen(".desktop")));
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const std::optional<DesktopEntry> entry = parseDesktopEntry(file.read(1 << 20), id, locale);
            if (!entry)
                continue;
            if (!entry->executable.isEmpty() && !m_entriesByExecutable.contains(entry->executable))
                m_entriesByExecutable.insert(entry->executable, *entry);
            if (!entry->windowClass.isEmpty() && !m_entriesByWindowClass.contains(entry->windowClass.toLower()))
                m_entriesByWindowClass.insert(entry->windowClass.toLower(), *entry);
        }
    }
}

std::optional<RunningApplication> SystemApplicationWatcher::applicationOfProcess(qint64 pid) const
{
    if (!m_entriesLoaded)
        loadEntries();
    const QString folder = m_places.procRoot + QLatin1Char('/') + QString::number(pid);
    QStringList names;
    names << baseName(QFileInfo(folder + QStringLiteral("/exe")).symLinkTarget());
    QFile cmdline(folder + QStringLiteral("/cmdline"));
    if (cmdline.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> arguments = cmdline.read(65536).split('\0');
        // An interpreter's script, or the program a launcher started.
        for (qsizetype i = 0; i < arguments.size() && i < 3; ++i) {
            const QString name = baseName(QString::fromLocal8Bit(arguments.at(i)));
            names << name;
            if (!isLauncher(name))
                break;
        }
    }
    QFile comm(folder + QStringLiteral("/comm"));
    if (comm.open(QIODevice::ReadOnly))
        names << QString::fromLocal8Bit(comm.readAll()).trimmed();
    for (const QString& name : std::as_const(names)) {
        if (name.isEmpty() || isLauncher(name))
            continue;
        const auto entry = m_entriesByExecutable.constFind(name);
        if (entry != m_entriesByExecutable.cend())
            return RunningApplication{entry->name, entry->id};
    }
    return std::nullopt;
}

QHash<QString, RunningApplication> SystemApplicationWatcher::scanProcesses() const
{
    QHash<QString, RunningApplication> running;
    const uint user = ::getuid();
    const QStringList pids = QDir(m_places.procRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : pids) {
        bool numeric = false;
        const qint64 pid = name.toLongLong(&numeric);
        if (!numeric || QFileInfo(m_places.procRoot + QLatin1Char('/') + name).ownerId() != user)
            continue;
        if (const std::optional<RunningApplication> application = applicationOfProcess(pid))
            running.insert(application->bundleID, *application);
    }
    return running;
}

void SystemApplicationWatcher::poll()
{
    if (!m_running)
        return;
    m_scheduler.schedule(m_pollID, pollSeconds, [this] { poll(); });
    const QHash<QString, RunningApplication> now = scanProcesses();
    const QHash<QString, RunningApplication> before = std::exchange(*m_running, now);
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (!before.contains(it.key()))
            notify(QStringLiteral("launch"), it.value());
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!now.contains(it.key()))
            notify(QStringLiteral("quit"), it.value());
    }
}

void SystemApplicationWatcher::notify(const QString& event, const RunningApplication& application)
{
    // An observer may remove itself (or others) from its callback.
    const QMap<int, Observer> observers = m_observers;
    for (auto it = observers.cbegin(); it != observers.cend(); ++it) {
        if (it->event == event && m_observers.contains(it.key()) && it->callback)
            it->callback(application);
    }
}

bool SystemApplicationWatcher::openDisplay()
{
    const QByteArray name = m_places.displayName.toLocal8Bit();
    if (name.isEmpty() && qEnvironmentVariable("DISPLAY").isEmpty())
        return false;
    m_display = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
    if (!m_display)
        return false;
    XSelectInput(m_display, DefaultRootWindow(m_display), PropertyChangeMask);
    XFlush(m_display);
    m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(m_display), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &SystemApplicationWatcher::processDisplayEvents);
    return true;
}

void SystemApplicationWatcher::closeDisplay()
{
    m_notifier.reset();
    if (m_display)
        XCloseDisplay(m_display);
    m_display = nullptr;
    m_active.reset();
}

std::optional<RunningApplication> SystemApplicationWatcher::activeApplication()
{
    auto windowProperty = [this](Window window, const char* atomName, Atom type) -> std::optional<unsigned long> {
        Atom actualType = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        const Atom atom = XInternAtom(m_display, atomName, False);
        if (XGetWindowProperty(m_display, window, atom, 0, 1, False, type, &actualType, &format, &count, &remaining, &data)
                != Success
            || !data) {
            return std::nullopt;
        }
        std::optional<unsigned long> value;
        if (count == 1 && format == 32)
            value = *reinterpret_cast<unsigned long*>(data);
        XFree(data);
        return value;
    };
    const std::optional<unsigned long> window = windowProperty(DefaultRootWindow(m_display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    if (!window || *window == None)
        return std::nullopt;
    // A window can go away between the two reads; Xlib then reports an
    // error, which must not end the application.
    XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const std::optional<unsigned long> pid = windowProperty(Window(*window), "_NET_WM_PID", XA_CARDINAL);
    XClassHint hint{};
    const bool hasClass = XGetClassHint(m_display, Window(*window), &hint) != 0;
    XSync(m_display, False);
    XSetErrorHandler(previous);
    QString windowClass;
    if (hasClass) {
        windowClass = QString::fromLocal8Bit(hint.res_class);
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    if (pid) {
        if (const std::optional<RunningApplication> application = applicationOfProcess(qint64(*pid)))
            return application;
    }
    const auto entry = m_entriesByWindowClass.constFind(windowClass.toLower());
    if (entry != m_entriesByWindowClass.cend())
        return RunningApplication{entry->name, entry->id};
    if (!windowClass.isEmpty())
        return RunningApplication{windowClass, QString()};
    return std::nullopt;
}

void SystemApplicationWatcher::processDisplayEvents()
{
    if (!m_display)
        return;
    bool activeChanged = false;
    const Atom activeAtom = XInternAtom(m_display, "_NET_ACTIVE_WINDOW", False);
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type == PropertyNotify && event.xproperty.atom == activeAtom)
            activeChanged = true;
    }
    if (!activeChanged)
        return;
    // Another window of the application in front is no activation.
    const std::optional<RunningApplication> active = activeApplication();
    if (active == m_active)
        return;
    m_active = active;
    if (active)
        notify(QStringLiteral("activate"), *active);
}

AppEventTrigger::AppEventTrigger(const WorkflowNode& node, ApplicationEventSource& applications, const WallClock& clock)
    : m_applications(applications), m_clock(clock),
      m_targetAppName(nodeconfig::text(node.config(), QStringLiteral("appName"), QString())),
      m_eventType(nodeconfig::text(node.config(), QStringLiteral("event"), QStringLiteral("launch"))),
      m_self(std::make_shared<AppEventTrigger*>(this))
{
}

AppEventTrigger::~AppEventTrigger()
{
    stop();
}

void AppEventTrigger::start()
{
    if (m_token != 0 || m_targetAppName.isEmpty())
        return;
    if (m_eventType != u"launch" && m_eventType != u"quit" && m_eventType != u"activate")
        return;
    const std::weak_ptr<AppEventTrigger*> weak = m_self;
    m_token = m_applications.addObserver(m_eventType, [weak](const RunningApplication& application) {
        if (const auto self = weak.lock())
            (*self)->handle(application);
    });
}

void AppEventTrigger::stop()
{
    if (m_token == 0)
        return;
    m_applications.removeObserver(m_token);
    m_token = 0;
}

void AppEventTrigger::handle(const RunningApplication& application)
{
    if (application.name.toLower() != m_targetAppName.toLower())
        return;
    fire(Payload{{QStringLiteral("appName"), PayloadValue::string(application.name)},
                 {QStringLiteral("event"), PayloadValue::string(m_eventType)},
                 {QStringLiteral("bundleID"), PayloadValue::string(application.bundleID)},
                 {QStringLiteral("timestamp"), PayloadValue::string(payloadTimestamp(m_clock.now()))}});
}
