#pragma once

#include "model/workflownode.h"
#include "triggers/triggerprotocol.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;
class TimeoutScheduling;
class WallClock;
struct _XDisplay;

// A running application: its name as its desktop entry shows it, and the
// entry's id ("org.gnome.TextEditor") in the place of a bundle identifier.
struct RunningApplication {
    QString name;
    QString bundleID;
    bool operator==(const RunningApplication&) const = default;
};

// One desktop entry (a launcher of an application) as far as matching
// running programs needs it.
struct DesktopEntry {
    QString id;          // the file name without ".desktop", folders joined with "-"
    QString name;        // "Name", in the language of the locale when the entry has it
    QString executable;  // the base name of the program it runs ("TryExec", else the first word of "Exec")
    QString windowClass; // "StartupWMClass"
    QString icon;        // "Icon": a name in the icon theme, or a file
    bool operator==(const DesktopEntry&) const = default;
};
// Nothing for a file that is not a shown application entry.
std::optional<DesktopEntry> parseDesktopEntry(const QByteArray& text, const QString& id, const QString& localeName);

// Tells observers of applications that launch, quit or come to the front.
class ApplicationEventSource {
public:
    using Callback = std::function<void(const RunningApplication&)>;
    virtual ~ApplicationEventSource() = default;
    // `event`: "launch", "quit" or "activate". Returns a token for removeObserver.
    virtual int addObserver(const QString& event, Callback callback) = 0;
    virtual void removeObserver(int token) = 0;
    // The application a running process belongs to, where the source can
    // tell; none otherwise.
    virtual std::optional<RunningApplication> applicationOfProcess(qint64 pid) const
    {
        Q_UNUSED(pid);
        return std::nullopt;
    }
};

// Applications on Linux: a program counts as an application when a desktop
// entry runs it. Launches and quits come from the process table (this user's
// processes, looked at every second while someone watches); the application
// in front from the X server's active window ("_NET_ACTIVE_WINDOW", whose
// owner "_NET_WM_PID" names), where an X server is present.
class SystemApplicationWatcher final : public QObject, public ApplicationEventSource {
public:
    static constexpr double pollSeconds = 1.0;

    struct Places {
        QString procRoot = QStringLiteral("/proc");
        QStringList applicationFolders;  // empty: the XDG data folders' "applications"
        QString displayName;             // empty: $DISPLAY
    };

    static SystemApplicationWatcher& shared();

    // One look at the applications of this user's processes, each once,
    // with its desktop entry's name and icon. Reads the process table and
    // the desktop entries: call it off the main thread.
    struct Listed {
        RunningApplication application;
        QString icon;
        bool operator==(const Listed&) const = default;
    };
    static QList<Listed> runningApplications(Places places);
    static QList<Listed> runningApplications();
    SystemApplicationWatcher(Places places, TimeoutScheduling& scheduler, QObject* parent = nullptr);
    ~SystemApplicationWatcher() override;

    int addObserver(const QString& event, Callback callback) override;
    void removeObserver(int token) override;

    // One look at the process table (the scheduler does this every second).
    void poll();
    // Reads what the X server has sent (its socket notifier does this in the
    // application; tests call it to hurry).
    void processDisplayEvents();

    // The application a process belongs to; nothing for a program no
    // desktop entry runs.
    // The desktop entries are read on first need when nobody watches yet.
    std::optional<RunningApplication> applicationOfProcess(qint64 pid) const override;

private:
    struct Observer {
        QString event;
        Callback callback;
    };
    void notify(const QString& event, const RunningApplication& application);
    void loadEntries() const;
    QHash<QString, RunningApplication> scanProcesses() const;
    void updateWatching();
    bool openDisplay();
    void closeDisplay();
    std::optional<RunningApplication> activeApplication();

    Places m_places;
    TimeoutScheduling& m_scheduler;
    QMap<int, Observer> m_observers;
    int m_nextToken = 1;
    mutable QHash<QString, DesktopEntry> m_entriesByExecutable;
    mutable QHash<QString, DesktopEntry> m_entriesByWindowClass;
    mutable bool m_entriesLoaded = false;
    std::optional<QHash<QString, RunningApplication>> m_running;
    const QUuid m_pollID = QUuid::createUuid();
    _XDisplay* m_display = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::optional<RunningApplication> m_active;
};

// Fires a flow when a named application launches, quits or comes to the
// front ("trigger.app_event"); the name is matched whole, ignoring case.
class AppEventTrigger final : public TriggerProtocol {
public:
    AppEventTrigger(const WorkflowNode& node, ApplicationEventSource& applications, const WallClock& clock);
    ~AppEventTrigger() override;

    void start() override;
    void stop() override;

    bool isObserving() const { return m_token != 0; }

private:
    void handle(const RunningApplication& application);

    ApplicationEventSource& m_applications;
    const WallClock& m_clock;
    const QString m_targetAppName;
    const QString m_eventType;
    int m_token = 0;
    std::shared_ptr<AppEventTrigger*> m_self;
};
