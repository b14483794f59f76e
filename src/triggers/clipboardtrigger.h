#pragma once

#include "triggers/triggerprotocol.h"

#include <QObject>
#include <QStringList>
#include <QUuid>

class TimeoutScheduling;
class WallClock;

// What the clipboard trigger reads of the clipboard.
class PasteboardReading {
public:
    virtual ~PasteboardReading() = default;
    // Grows by one for every change of the contents.
    virtual qint64 changeCount() const = 0;
    virtual QString text() const = 0;
    // Whether the contents include an image.
    virtual bool hasImage() const = 0;
    // The MIME types on offer, in the owner's order.
    virtual QStringList types() const = 0;
    // Whether the owner marked the contents as a secret (password managers
    // offer "x-kde-passwordManagerHint" = "secret").
    virtual bool isMarkedSecret() const = 0;
    // Someone looks at the contents from now on, or no longer: a clipboard
    // read ahead of its questions reads only while someone looks.
    virtual void addWatcher() { }
    virtual void removeWatcher() { }
};

// The desktop's clipboard through QClipboard. The change count is a counter
// of its change signal, so it needs a running QGuiApplication; without one it
// never moves. Each getter asks the clipboard's owner and waits for its
// answer: for a toolkit that answers without another program (offscreen,
// tests); under X11 the application reads through X11Pasteboard.
class SystemPasteboard final : public QObject, public PasteboardReading {
public:
    static SystemPasteboard& shared();
    explicit SystemPasteboard(QObject* parent = nullptr);

    qint64 changeCount() const override { return m_changeCount; }
    QString text() const override;
    bool hasImage() const override;
    QStringList types() const override;
    bool isMarkedSecret() const override;

private:
    qint64 m_changeCount = 0;
};

// The clipboard the application reads: the X11 one where the toolkit runs on
// an X server (read off the main thread), else the toolkit's. Made on first
// use, never destroyed.
PasteboardReading& systemPasteboard();

// Fires a flow when the clipboard's contents change ("trigger.clipboard"):
// it looks at the change count twice a second and fires once for every look
// that finds it moved, with the latest contents. Contents present when it is
// made never fire it; contents marked secret never reach a payload.
class ClipboardTrigger final : public TriggerProtocol {
public:
    static constexpr double pollSeconds = 0.5;

    ClipboardTrigger(PasteboardReading& pasteboard, const WallClock& clock, TimeoutScheduling& scheduler);
    ~ClipboardTrigger() override;

    void start() override;
    void stop() override;

    qint64 lastChangeCount() const { return m_lastChangeCount; }

private:
    void schedulePoll();
    void poll();

    PasteboardReading& m_pasteboard;
    const WallClock& m_clock;
    TimeoutScheduling& m_scheduler;
    qint64 m_lastChangeCount;
    const QUuid m_pollID = QUuid::createUuid();
    bool m_running = false;
};
