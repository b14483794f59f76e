#include "triggers/x11pasteboard.h"

#include "platform/mainthreadcall.h"

#include <QLoggingCategory>
#include <QPointer>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <chrono>
#include <functional>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

Q_LOGGING_CATEGORY(lcClipboard, "com.ferrowisps.app.clipboard-trigger")

using Deadline = std::chrono::steady_clock::time_point;

// The owner's answer to one question: the property's type and bytes (32-bit
// items as the server's 4-byte values).
struct Answer {
    Atom type = None;
    int format = 0;
    QByteArray bytes;
};

enum AtomIndex {
    kClipboard,
    kTargets,
    kUtf8String,
    kText,
    kCompoundText,
    kIncr,
    kMultiple,
    kTimestamp,
    kSaveTargets,
    kDelete,
    kPlainUtf8,
    kPlain,
    kSecretHint,
    kProperty,
    kAtomCount
};

const char* const atomNames[kAtomCount] = {
    "CLIPBOARD",       "TARGETS", "UTF8_STRING", "TEXT", "COMPOUND_TEXT", "INCR", "MULTIPLE", "TIMESTAMP",
    "SAVE_TARGETS",    "DELETE",  "text/plain;charset=utf-8", "text/plain", "x-kde-passwordManagerHint",
    "FERROWISPS_CLIPBOARD",
};

}  // namespace

// The worker's side: the display, its window and atoms, and the pipe that
// wakes it to stop. Everything here is used by the worker thread alone, once
// it runs.
class X11Pasteboard::Reader {
public:
    ~Reader()
    {
        if (m_display) {
            XDestroyWindow(m_display, m_window);
            XCloseDisplay(m_display);
        }
        for (int fd : m_wake)
            if (fd >= 0)
                ::close(fd);
    }

    bool open(const QByteArray& displayName, int answerLimitMs)
    {
        m_answerLimit = std::chrono::milliseconds(answerLimitMs);
        m_display = XOpenDisplay(displayName.isEmpty() ? nullptr : displayName.constData());
        if (!m_display)
            return false;
        int eventBase = 0;
        int errorBase = 0;
        int major = 0;
        int minor = 0;
        // The version is asked first: a server answers the extension's
        // requests only to a client that has.
        if (!XFixesQueryExtension(m_display, &eventBase, &errorBase) || !XFixesQueryVersion(m_display, &major, &minor)
            || major < 1)
            return false;
        m_fixesEventBase = eventBase;
        XInternAtoms(m_display, const_cast<char**>(atomNames), kAtomCount, False, m_atoms);
        // Answers that come in pieces (INCR) are announced as property changes.
        XSetWindowAttributes attributes{};
        attributes.event_mask = PropertyChangeMask;
        m_window = XCreateWindow(m_display, DefaultRootWindow(m_display), -10, -10, 1, 1, 0, 0, InputOnly,
                                 CopyFromParent, CWEventMask, &attributes);
        XFixesSelectSelectionInput(m_display, m_window, m_atoms[kClipboard],
                                   XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask
                                       | XFixesSelectionClientCloseNotifyMask);
        XFlush(m_display);
        return ::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) == 0;
    }

    void wake() const
    {
        const char byte = 0;
        [[maybe_unused]] const auto written = ::write(m_wake[1], &byte, 1);
    }

    // Until woken to stop: each change of owner, while watched, is read and
    // handed to `publish`.
    void run(std::stop_token stop, const std::atomic<int>& watchers, const std::function<void(Contents)>& publish)
    {
        while (!stop.stop_requested()) {
            XEvent event;
            // A burst of changes is read once, at its last.
            std::optional<XFixesSelectionNotifyEvent> change;
            while (XPending(m_display)) {
                XNextEvent(m_display, &event);
                if (event.type == m_fixesEventBase + XFixesSelectionNotify)
                    change = *reinterpret_cast<XFixesSelectionNotifyEvent*>(&event);
            }
            if (change && watchers.load() > 0) {
                if (std::optional<Contents> contents = read(*change, stop))
                    publish(std::move(*contents));
                continue;  // events that came meanwhile
            }
            if (!waitForInput(std::nullopt))
                return;
        }
    }

private:
    // Waits until the display has input or `deadline` passes; false when
    // woken to stop.
    bool waitForInput(std::optional<Deadline> deadline) const
    {
        XFlush(m_display);
        pollfd fds[2] = {{ConnectionNumber(m_display), POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        int timeout = -1;
        if (deadline) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - std::chrono::steady_clock::now());
            timeout = int(std::max<std::chrono::milliseconds::rep>(0, left.count()));
        }
        if (::poll(fds, 2, timeout) < 0)
            return true;
        return (fds[1].revents & POLLIN) == 0;
    }

    // The next event for which `matches` holds, before `deadline`. Changes of
    // owner meanwhile are left for the next round.
    template<typename Match>
    std::optional<XEvent> nextEvent(Deadline deadline, std::stop_token stop, Match matches)
    {
        while (!stop.stop_requested()) {
            while (XPending(m_display)) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (matches(event))
                    return event;
                if (event.type == m_fixesEventBase + XFixesSelectionNotify)
                    m_later = event;
            }
            if (std::chrono::steady_clock::now() >= deadline || !waitForInput(deadline))
                return std::nullopt;
        }
        return std::nullopt;
    }

    // The whole property, deleted once read.
    Answer takeProperty()
    {
        Answer answer;
        long offset = 0;
        for (;;) {
            Atom type = None;
            int format = 0;
            unsigned long items = 0;
            unsigned long after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(m_display, m_window, m_atoms[kProperty], offset, 1 << 20, False, AnyPropertyType, &type,
                                   &format, &items, &after, &data)
                    != Success
                || type == None) {
                if (data)
                    XFree(data);
                break;
            }
            answer.type = type;
            answer.format = format;
            if (format == 32) {
                // Xlib hands 32-bit items over as longs.
                const long* values = reinterpret_cast<const long*>(data);
                for (unsigned long i = 0; i < items; ++i) {
                    const quint32 value = quint32(values[i]);
                    answer.bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
                }
                offset += long(items);
            } else {
                const qsizetype size = qsizetype(items) * (format / 8);
                answer.bytes.append(reinterpret_cast<const char*>(data), size);
                offset += long(size / 4);
            }
            XFree(data);
            if (after == 0)
                break;
        }
        XDeleteProperty(m_display, m_window, m_atoms[kProperty]);
        return answer;
    }

    // Asks the owner for `target` and waits for the whole answer, each piece
    // at most the answer limit. None when it did not answer in time or
    // refused.
    std::optional<Answer> ask(Atom target, Time time, std::stop_token stop, bool& unanswered)
    {
        XDeleteProperty(m_display, m_window, m_atoms[kProperty]);
        XConvertSelection(m_display, m_atoms[kClipboard], target, m_atoms[kProperty], m_window, time);
        const std::optional<XEvent> notified =
            nextEvent(std::chrono::steady_clock::now() + m_answerLimit, stop, [this](const XEvent& event) {
                return event.type == SelectionNotify && event.xselection.requestor == m_window
                       && event.xselection.selection == m_atoms[kClipboard];
            });
        if (!notified) {
            unanswered = !stop.stop_requested();
            return std::nullopt;
        }
        if (notified->xselection.property == None)
            return std::nullopt;
        Answer answer = takeProperty();
        if (answer.type != m_atoms[kIncr])
            return answer;
        // In pieces: each new value of the property is the next piece, an
        // empty one the end.
        Answer whole;
        for (;;) {
            const std::optional<XEvent> piece =
                nextEvent(std::chrono::steady_clock::now() + m_answerLimit, stop, [this](const XEvent& event) {
                    return event.type == PropertyNotify && event.xproperty.window == m_window
                           && event.xproperty.atom == m_atoms[kProperty] && event.xproperty.state == PropertyNewValue;
                });
            if (!piece) {
                unanswered = !stop.stop_requested();
                return std::nullopt;
            }
            Answer part = takeProperty();
            if (part.bytes.isEmpty())
                return whole;
            whole.type = part.type;
            whole.format = part.format;
            whole.bytes += part.bytes;
        }
    }

    // The contents as the toolkit names them: text targets as "text/plain",
    // the selection protocol's own targets left out, each name once.
    QStringList typeNames(const QList<Atom>& targets) const
    {
        QStringList names;
        for (Atom target : targets) {
            QString name;
            if (target == XA_STRING || target == m_atoms[kUtf8String] || target == m_atoms[kText]
                || target == m_atoms[kCompoundText]) {
                name = QStringLiteral("text/plain");
            } else if (target == m_atoms[kTargets] || target == m_atoms[kMultiple] || target == m_atoms[kTimestamp]
                       || target == m_atoms[kSaveTargets] || target == m_atoms[kDelete] || target == None) {
                continue;
            } else if (char* atomName = XGetAtomName(m_display, target)) {
                name = QString::fromUtf8(atomName);
                XFree(atomName);
            }
            if (!name.isEmpty() && !names.contains(name))
                names.append(name);
        }
        return names;
    }

    // The contents after a change, or none when the change is skipped.
    std::optional<Contents> read(const XFixesSelectionNotifyEvent& change, std::stop_token stop)
    {
        std::optional<Contents> contents = readOnce(change, stop);
        // A change that came while this one was read: the next round reads
        // the latest (any after it are still queued behind).
        if (m_later) {
            XPutBackEvent(m_display, &*m_later);
            m_later.reset();
        }
        return contents;
    }

    std::optional<Contents> readOnce(const XFixesSelectionNotifyEvent& change, std::stop_token stop)
    {
        Contents contents;
        if (change.owner == None)
            return contents;  // the owner went: nothing is on offer
        bool unanswered = false;
        const Time time = change.selection_timestamp;
        const std::optional<Answer> targets = ask(m_atoms[kTargets], time, stop, unanswered);
        if (unanswered) {
            skipped(true);
            return std::nullopt;
        }
        QList<Atom> offered;
        if (targets && targets->format == 32)
            for (qsizetype i = 0; i + 4 <= targets->bytes.size(); i += 4)
                offered.append(Atom(*reinterpret_cast<const quint32*>(targets->bytes.constData() + i)));
        contents.types = typeNames(offered);

        // A password manager marks what it copies as a secret: then nothing
        // more is asked, and the text never leaves the owner.
        if (offered.contains(m_atoms[kSecretHint])) {
            const std::optional<Answer> hint = ask(m_atoms[kSecretHint], time, stop, unanswered);
            if (unanswered) {
                skipped(true);
                return std::nullopt;
            }
            if (hint && hint->bytes.trimmed() == "secret") {
                contents.secret = true;
                answered();
                return contents;
            }
        }

        for (const Atom target : {m_atoms[kUtf8String], m_atoms[kPlainUtf8], Atom(XA_STRING), m_atoms[kPlain]}) {
            if (!offered.contains(target))
                continue;
            const std::optional<Answer> text = ask(target, time, stop, unanswered);
            if (unanswered) {
                skipped(true);
                return std::nullopt;
            }
            if (!text)
                continue;
            contents.text = target == XA_STRING ? QString::fromLatin1(text->bytes) : QString::fromUtf8(text->bytes);
            break;
        }
        if (stop.stop_requested())
            return std::nullopt;
        answered();
        return contents;
    }

    void skipped(bool unanswered)
    {
        if (!unanswered || m_saidUnanswered)
            return;
        m_saidUnanswered = true;
        qCWarning(lcClipboard).noquote()
            << QStringLiteral("The program that owns the clipboard did not answer within %1 ms: its contents are "
                              "skipped until it answers again")
                   .arg(m_answerLimit.count());
    }

    void answered() { m_saidUnanswered = false; }

    Display* m_display = nullptr;
    Window m_window = None;
    Atom m_atoms[kAtomCount] = {};
    int m_fixesEventBase = 0;
    int m_wake[2] = {-1, -1};
    std::chrono::milliseconds m_answerLimit{X11Pasteboard::defaultAnswerLimitMs};
    std::optional<XEvent> m_later;
    bool m_saidUnanswered = false;
};

std::unique_ptr<X11Pasteboard> X11Pasteboard::open(const QByteArray& display, int answerLimitMs)
{
    auto reader = std::make_unique<Reader>();
    if (!reader->open(display, answerLimitMs))
        return nullptr;
    return std::unique_ptr<X11Pasteboard>(new X11Pasteboard(std::move(reader)));
}

X11Pasteboard::X11Pasteboard(std::unique_ptr<Reader> reader) : m_reader(std::move(reader)) { }

X11Pasteboard::~X11Pasteboard()
{
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_reader->wake();
        m_thread.join();
    }
}

bool X11Pasteboard::hasImage() const
{
    return std::any_of(m_contents.types.cbegin(), m_contents.types.cend(),
                       [](const QString& type) { return type.startsWith(QLatin1String("image/")); });
}

void X11Pasteboard::addWatcher()
{
    ++*m_watchers;
    if (m_thread.joinable())
        return;
    // The connection is the worker's from here on.
    m_thread = std::jthread([reader = m_reader.get(), watchers = m_watchers, self = QPointer(this)](std::stop_token stop) {
        reader->run(stop, *watchers, [self](Contents contents) {
            postToMainThread([self, contents = std::move(contents)]() mutable {
                if (self)
                    self->publish(std::move(contents));
            });
        });
    });
}

void X11Pasteboard::removeWatcher()
{
    --*m_watchers;
}

void X11Pasteboard::publish(Contents contents)
{
    m_contents = std::move(contents);
    ++m_changeCount;
}
