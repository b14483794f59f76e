#include "triggers/clipboardtrigger.h"

#include "platform/timeoutscheduling.h"
#include "platform/wallclock.h"
#include "triggers/triggerservices.h"
#include "triggers/x11pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QMimeData>

namespace {

Q_LOGGING_CATEGORY(lcClipboardReading, "com.ferrowisps.app.clipboard")

const QString secretHint = QStringLiteral("x-kde-passwordManagerHint");

const QMimeData* clipboardContents()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    return QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
}

} // namespace

SystemPasteboard& SystemPasteboard::shared()
{
    // Never destroyed: its change count must outlive every trigger reading it.
    static SystemPasteboard* pasteboard = new SystemPasteboard;
    return *pasteboard;
}

SystemPasteboard::SystemPasteboard(QObject* parent) : QObject(parent)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return;
    connect(QGuiApplication::clipboard(), &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        if (mode == QClipboard::Clipboard)
            ++m_changeCount;
    });
}

QString SystemPasteboard::text() const
{
    const QMimeData* contents = clipboardContents();
    return contents && contents->hasText() ? contents->text() : QString();
}

bool SystemPasteboard::hasImage() const
{
    const QMimeData* contents = clipboardContents();
    if (!contents)
        return false;
    const QStringList formats = contents->formats();
    return std::any_of(formats.cbegin(), formats.cend(), [](const QString& format) {
        return format.startsWith(QLatin1String("image/"));
    });
}

QStringList SystemPasteboard::types() const
{
    const QMimeData* contents = clipboardContents();
    return contents ? contents->formats() : QStringList();
}

bool SystemPasteboard::isMarkedSecret() const
{
    const QMimeData* contents = clipboardContents();
    return contents && contents->hasFormat(secretHint) && contents->data(secretHint).trimmed() == "secret";
}

PasteboardReading& systemPasteboard()
{
    // Never destroyed, as SystemPasteboard::shared(): triggers read it until
    // the process ends.
    static PasteboardReading* pasteboard = []() -> PasteboardReading* {
        if (QGuiApplication::platformName() == u"xcb") {
            if (std::unique_ptr<X11Pasteboard> x11 = X11Pasteboard::open())
                return x11.release();
            qCWarning(lcClipboardReading) << "The X server's clipboard cannot be watched (no XFixes?): the toolkit's is read";
        }
        return &SystemPasteboard::shared();
    }();
    return *pasteboard;
}

ClipboardTrigger::ClipboardTrigger(PasteboardReading& pasteboard, const WallClock& clock, TimeoutScheduling& scheduler)
    : m_pasteboard(pasteboard), m_clock(clock), m_scheduler(scheduler), m_lastChangeCount(pasteboard.changeCount())
{
}

ClipboardTrigger::~ClipboardTrigger()
{
    stop();
}

void ClipboardTrigger::start()
{
    if (m_running)
        return;
    m_running = true;
    m_pasteboard.addWatcher();
    schedulePoll();
}

void ClipboardTrigger::stop()
{
    if (!m_running)
        return;
    m_running = false;
    m_scheduler.cancel(m_pollID);
    m_pasteboard.removeWatcher();
}

void ClipboardTrigger::schedulePoll()
{
    m_scheduler.schedule(m_pollID, pollSeconds, [this] {
        if (!m_running)
            return;
        schedulePoll();
        poll();
    });
}

void ClipboardTrigger::poll()
{
    const qint64 count = m_pasteboard.changeCount();
    if (count == m_lastChangeCount)
        return;
    m_lastChangeCount = count;
    // A password copied from a password manager must not land in a run's
    // payload, its stored run record or a log.
    if (m_pasteboard.isMarkedSecret())
        return;
    const QString text = m_pasteboard.text();
    const QString contentType = !text.isEmpty()          ? QStringLiteral("text")
                                : m_pasteboard.hasImage() ? QStringLiteral("image")
                                                          : QStringLiteral("other");
    fire(Payload{
        {QStringLiteral("text"), PayloadValue::string(text)},
        {QStringLiteral("contentType"), PayloadValue::string(contentType)},
        {QStringLiteral("types"), PayloadValue::string(m_pasteboard.types().join(QStringLiteral(", ")))},
        {QStringLiteral("timestamp"), PayloadValue::string(payloadTimestamp(m_clock.now()))},
    });
}
