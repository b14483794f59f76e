#pragma once

#include <QString>
#include <QtGlobal>

#include <memory>

// The privacy permissions that nodes check before they act.
enum class PermissionKind : quint8 {
    notifications,  // posting desktop notifications
    accessibility,  // posting synthetic key presses
    photoLibrary,   // reading the photo library
    bluetooth,      // talking to Bluetooth devices
};

enum class PermissionStatus : quint8 {
    granted,
    denied,         // also: refused by policy
    notDetermined,  // also: an answer this system does not know
    limited,        // photo library only
};

// Reads the current state of one permission. Never asks the user, never
// changes anything, never fails; may be called from any thread, also
// concurrently. Nothing is cached: every call asks afresh.
class PermissionProber {
public:
    virtual ~PermissionProber() = default;
    virtual PermissionStatus status(PermissionKind kind) const = 0;
};

// The facts of this Linux session that the system prober maps to answers.
class PermissionFacts {
public:
    enum class Access { missing, refused, available };

    virtual ~PermissionFacts() = default;
    // Whether a notification server owns org.freedesktop.Notifications on the session bus.
    virtual bool notificationServerRunning() const = 0;
    // Whether the session is a Wayland session (synthetic input through X11 cannot reach it).
    virtual bool waylandSession() const = 0;
    // Whether an X11 display with the XTest extension opens.
    virtual bool xTestDisplayAvailable() const = 0;
    // The photo library folder: missing, present but unreadable, or readable.
    virtual Access photoLibraryFolder() const = 0;
    // BlueZ on the system bus: not running, refusing this user, or answering.
    virtual Access bluez() const = 0;
};

// The facts as the running system states them.
class SystemPermissionFacts final : public PermissionFacts {
public:
    struct Places {
        QString sessionBus;          // empty: the session bus
        QString systemBus;           // empty: the system bus
        QString photoLibraryFolder;  // empty: the user's Pictures folder
    };
    SystemPermissionFacts() = default;
    explicit SystemPermissionFacts(Places places) : m_places(std::move(places)) { }

    bool notificationServerRunning() const override;
    bool waylandSession() const override;
    bool xTestDisplayAvailable() const override;
    Access photoLibraryFolder() const override;
    Access bluez() const override;

private:
    Places m_places;
};

// Answers from the session's facts:
//   notifications  granted when a notification server runs, else notDetermined;
//   accessibility  granted only where an X11 display with XTest opens outside
//                  Wayland, else denied (never notDetermined);
//   photoLibrary   notDetermined when the library folder is missing, denied
//                  when it cannot be read, else granted;
//   bluetooth      notDetermined without BlueZ, denied when BlueZ refuses, else granted.
class SystemPermissionProber final : public PermissionProber {
public:
    SystemPermissionProber();
    explicit SystemPermissionProber(std::shared_ptr<const PermissionFacts> facts) : m_facts(std::move(facts)) { }

    PermissionStatus status(PermissionKind kind) const override;

private:
    std::shared_ptr<const PermissionFacts> m_facts;
};
