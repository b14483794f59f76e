#include "../support/manualclock.h"
#include "../support/manualtimeoutscheduler.h"
#include "../support/privatexserver.h"
#include "../support/eventwait.h"

#include "support/triggerfires.h"
#include "triggers/clipboardtrigger.h"
#include "triggers/x11pasteboard.h"

#include <QElapsedTimer>
#include <QHash>
#include <QTimer>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <mutex>
#include <random>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

// A program that takes the clipboard on a connection of its own. Silent, it
// never reads what the server sends it, as a stopped or hung program does;
// answering, a thread of its own answers each question with the offered
// targets' bytes.
class StandInOwner {
public:
    StandInOwner(const QString& display, QList<QPair<QByteArray, QByteArray>> offered, bool answers)
        : m_display(XOpenDisplay(display.toLatin1().constData()))
    {
        if (!m_display)
            return;
        m_clipboard = XInternAtom(m_display, "CLIPBOARD", False);
        m_targets = XInternAtom(m_display, "TARGETS", False);
        for (const auto& [name, bytes] : offered)
            m_offered.append({XInternAtom(m_display, name.constData(), False), bytes});
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(m_display, m_clipboard, m_window, CurrentTime);
        // Asked here, before the answering thread starts: Xlib's connection
        // is used by one thread at a time, and a question read off it by
        // another thread's round trip would wait in its queue unanswered.
        m_owned = XGetSelectionOwner(m_display, m_clipboard) == m_window;
        if (answers && ::pipe2(m_stop, O_CLOEXEC) == 0)
            m_thread = std::thread([this] { answer(); });
    }
    ~StandInOwner()
    {
        if (m_thread.joinable()) {
            const char byte = 0;
            [[maybe_unused]] const auto written = ::write(m_stop[1], &byte, 1);
            m_thread.join();
        }
        for (int fd : m_stop)
            if (fd >= 0)
                ::close(fd);
        if (m_display)
            XCloseDisplay(m_display);
    }
    StandInOwner(const StandInOwner&) = delete;
    StandInOwner& operator=(const StandInOwner&) = delete;

    // Whether it took the clipboard (the reader may have taken it back since).
    bool owns() const { return m_owned; }

    // A silent owner: whether the clipboard's reader has asked it something
    // (the question stays unanswered).
    bool wasAsked()
    {
        XEvent event;
        m_asked = m_asked || XCheckTypedWindowEvent(m_display, m_window, SelectionRequest, &event);
        return m_asked;
    }

private:
    void answer()
    {
        for (;;) {
            while (XPending(m_display)) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (event.type == SelectionRequest)
                    reply(event.xselectionrequest);
            }
            pollfd fds[2] = {{ConnectionNumber(m_display), POLLIN, 0}, {m_stop[0], POLLIN, 0}};
            ::poll(fds, 2, -1);
            if (fds[1].revents & POLLIN)
                return;
        }
    }

    void reply(const XSelectionRequestEvent& request)
    {
        XSelectionEvent notice{};
        notice.type = SelectionNotify;
        notice.requestor = request.requestor;
        notice.selection = request.selection;
        notice.target = request.target;
        notice.time = request.time;
        notice.property = None;
        if (request.target == m_targets) {
            std::vector<long> atoms{long(m_targets)};
            for (const auto& [atom, bytes] : m_offered)
                atoms.push_back(long(atom));
            XChangeProperty(m_display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(atoms.data()), int(atoms.size()));
            notice.property = request.property;
        }
        for (const auto& [atom, bytes] : m_offered) {
            if (atom != request.target)
                continue;
            XChangeProperty(m_display, request.requestor, request.property, atom, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(bytes.constData()), int(bytes.size()));
            notice.property = request.property;
        }
        XSendEvent(m_display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&notice));
        XFlush(m_display);
    }

    Display* m_display;
    Atom m_clipboard = None;
    Atom m_targets = None;
    Window m_window = None;
    QList<QPair<Atom, QByteArray>> m_offered;
    int m_stop[2] = {-1, -1};
    std::thread m_thread;
    bool m_asked = false;
    bool m_owned = false;
};

std::mutex clipboardLogMutex;
QStringList clipboardLog;

void captureClipboardLog(QtMsgType, const QMessageLogContext& context, const QString& message)
{
    if (QLatin1String(context.category) != QLatin1String("com.ferrowisps.app.clipboard-trigger"))
        return;
    std::lock_guard lock(clipboardLogMutex);
    clipboardLog << message;
}

qsizetype clipboardLogSize()
{
    std::lock_guard lock(clipboardLogMutex);
    return clipboardLog.size();
}

QString payloadText(const Payload& payload, const char* key)
{
    return payload.data.value(QString::fromLatin1(key)).stringValue().value_or(QStringLiteral("<missing>"));
}

}  // namespace

// The clipboard read on a real X server: an answering owner's contents fire
// the trigger once per change, a secret never reaches a payload, and an owner
// that never answers holds nothing on the main thread: its change is skipped,
// said once, and the next owner that answers is read again.
TEST(X11Pasteboard, ReadsAnsweringOwnersAndSkipsOneThatNeverAnswers)
{
    if (const QString missing = PrivateXServer::missingTools(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    PrivateXServer server;
    ASSERT_FALSE(server.display().isEmpty());
    std::vector<std::unique_ptr<StandInOwner>> owners;
    // A limit an answering owner meets even on a machine loaded with other
    // work: only the silent owners below are meant to run into it.
    std::unique_ptr<X11Pasteboard> pasteboard = X11Pasteboard::open(server.display().toLatin1(), 4000);
    ASSERT_TRUE(pasteboard);

    ManualClock clock;
    ManualTimeoutScheduler scheduler;
    ClipboardTrigger trigger(*pasteboard, clock, scheduler);
    Fires fires;
    fires.attach(trigger);
    trigger.start();

    // The main thread ticks every few milliseconds whatever the owners do.
    QElapsedTimer sinceTick;
    sinceTick.start();
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
    ticker.start();

    const auto copy = [&](QList<QPair<QByteArray, QByteArray>> offered, bool answers) -> StandInOwner& {
        owners.push_back(std::make_unique<StandInOwner>(server.display(), std::move(offered), answers));
        EXPECT_TRUE(owners.back()->owns());
        return *owners.back();
    };
    const auto readAndPoll = [&](qint64 count) {
        EXPECT_TRUE(processEventsUntil([&] { return pasteboard->changeCount() == count; }, 10000)) << count;
        scheduler.advance(ClipboardTrigger::pollSeconds);
    };

    copy({{"UTF8_STRING", "hello"}, {"text/html", "<b>hello</b>"}}, true);
    readAndPoll(1);
    ASSERT_EQ(fires.payloads.size(), 1);
    EXPECT_EQ(payloadText(fires.payloads[0], "text"), QStringLiteral("hello"));
    EXPECT_EQ(payloadText(fires.payloads[0], "contentType"), QStringLiteral("text"));
    EXPECT_EQ(payloadText(fires.payloads[0], "types"), QStringLiteral("text/plain, text/html"));
    scheduler.advance(5);
    EXPECT_EQ(fires.payloads.size(), 1) << "once per change";

    copy({{"image/png", QByteArray("\x89PNG", 4)}}, true);
    readAndPoll(2);
    ASSERT_EQ(fires.payloads.size(), 2);
    EXPECT_EQ(payloadText(fires.payloads[1], "contentType"), QStringLiteral("image"));

    copy({{"UTF8_STRING", "hunter2"}, {"x-kde-passwordManagerHint", "secret"}}, true);
    readAndPoll(3);
    EXPECT_TRUE(pasteboard->isMarkedSecret());
    EXPECT_TRUE(pasteboard->text().isEmpty()) << "a secret's text is never asked for";
    EXPECT_EQ(fires.payloads.size(), 2);

    // Two owners in turn that never answer: asked, skipped, said once.
    {
        std::lock_guard lock(clipboardLogMutex);
        clipboardLog.clear();
    }
    const QtMessageHandler previous = qInstallMessageHandler(captureClipboardLog);
    for (int silent = 0; silent < 2; ++silent) {
        StandInOwner& owner = copy({{"UTF8_STRING", "never"}}, false);
        EXPECT_TRUE(processEventsUntil([&] { return owner.wasAsked(); }, 10000)) << silent;
        scheduler.advance(ClipboardTrigger::pollSeconds);
    }
    EXPECT_TRUE(processEventsUntil([] { return clipboardLogSize() == 1; }, 10000));
    // An owner that answers is read again once the last question has waited
    // its limit.
    copy({{"UTF8_STRING", "back"}}, true);
    readAndPoll(4);
    qInstallMessageHandler(previous);
    ASSERT_EQ(fires.payloads.size(), 3);
    EXPECT_EQ(payloadText(fires.payloads[2], "text"), QStringLiteral("back"));
    {
        std::lock_guard lock(clipboardLogMutex);
        EXPECT_EQ(clipboardLog.size(), 1) << clipboardLog.join(u'\n').toStdString();
        EXPECT_TRUE(clipboardLog.value(0).contains(QStringLiteral("did not answer")));
    }
    EXPECT_LT(longestGap, X11Pasteboard::defaultAnswerLimitMs / 2) << "the main thread never waited on an owner";
}

// Random turns of answering owners, secrets and owners that never answer,
// against a model: each answered change fires once with its text, a secret
// never fires, a silent owner never fires, and the log says "not answering"
// once per run of silent owners. FERROWISPS_SEED replays a sequence.
TEST(X11Pasteboard, RandomOwnersMatchTheModel)
{
    if (const QString missing = PrivateXServer::missingTools(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    const unsigned seed = qEnvironmentVariableIsSet("FERROWISPS_SEED") ? qEnvironmentVariableIntValue("FERROWISPS_SEED") : 93;
    SCOPED_TRACE(::testing::Message() << "FERROWISPS_SEED=" << seed);
    std::mt19937 random(seed);

    PrivateXServer server;
    ASSERT_FALSE(server.display().isEmpty());
    std::vector<std::unique_ptr<StandInOwner>> owners;
    // A short limit keeps the silent turns quick.
    std::unique_ptr<X11Pasteboard> pasteboard = X11Pasteboard::open(server.display().toLatin1(), 150);
    ASSERT_TRUE(pasteboard);
    ManualClock clock;
    ManualTimeoutScheduler scheduler;
    ClipboardTrigger trigger(*pasteboard, clock, scheduler);
    Fires fires;
    fires.attach(trigger);
    trigger.start();
    {
        std::lock_guard lock(clipboardLogMutex);
        clipboardLog.clear();
    }
    const QtMessageHandler previous = qInstallMessageHandler(captureClipboardLog);

    qint64 changes = 0;
    QStringList fired;
    int said = 0;
    bool silentRun = false;
    for (int turn = 0; turn < 14; ++turn) {
        SCOPED_TRACE(turn);
        const int kind = std::uniform_int_distribution<int>(0, 3)(random);
        if (kind == 3) {
            owners.push_back(std::make_unique<StandInOwner>(server.display(), QList<QPair<QByteArray, QByteArray>>{{"UTF8_STRING", "x"}}, false));
            ASSERT_TRUE(processEventsUntil([&] { return owners.back()->wasAsked(); }));
            if (!silentRun)
                ++said;
            silentRun = true;
        } else {
            const QByteArray text = QByteArray::number(turn) + "-" + QByteArray::number(random() % 1000);
            QList<QPair<QByteArray, QByteArray>> offered{{"UTF8_STRING", text}};
            if (kind == 2)
                offered.append(qMakePair(QByteArray("x-kde-passwordManagerHint"), QByteArray("secret")));
            owners.push_back(std::make_unique<StandInOwner>(server.display(), offered, true));
            ++changes;
            ASSERT_TRUE(processEventsUntil([&] { return pasteboard->changeCount() == changes; }));
            if (kind != 2)
                fired << QString::fromUtf8(text);
            silentRun = false;
        }
        scheduler.advance(ClipboardTrigger::pollSeconds);
    }
    EXPECT_TRUE(processEventsUntil([&] { return clipboardLogSize() == said; }));
    qInstallMessageHandler(previous);
    QStringList texts;
    for (const Payload& payload : fires.payloads)
        texts << payloadText(payload, "text");
    EXPECT_EQ(texts, fired);
    EXPECT_EQ(clipboardLogSize(), said);
}
