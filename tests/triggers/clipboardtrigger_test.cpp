#include "../support/manualclock.h"
#include "../support/manualtimeoutscheduler.h"

#include "triggers/clipboardtrigger.h"
#include "triggers/triggerservices.h"
#include "support/triggerfires.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

namespace {

class FakePasteboard final : public PasteboardReading {
public:
    qint64 changeCount() const override { return count; }
    QString text() const override { return contents.text; }
    bool hasImage() const override { return contents.image; }
    QStringList types() const override { return contents.types; }
    bool isMarkedSecret() const override { return contents.secret; }

    struct Contents {
        QString text;
        bool image = false;
        QStringList types;
        bool secret = false;
    };
    void copy(Contents copied)
    {
        contents = std::move(copied);
        ++count;
    }

    qint64 count = 0;
    Contents contents;
};

QString text(const Payload& payload, const char* key)
{
    return payload.data.value(QString::fromLatin1(key)).stringValue().value_or(QStringLiteral("<missing>"));
}

} // namespace

TEST(ClipboardTrigger, FiresOncePerPollThatSeesANewCount)
{
    ManualClock clock;
    ManualTimeoutScheduler scheduler;
    FakePasteboard pasteboard;
    pasteboard.copy({QStringLiteral("there before"), false, {QStringLiteral("text/plain")}});
    ClipboardTrigger trigger(pasteboard, clock, scheduler);
    Fires fires;
    fires.attach(trigger);
    trigger.start();
    scheduler.advance(5);
    EXPECT_TRUE(fires.payloads.isEmpty()) << "contents present when armed never fire";

    struct Case {
        FakePasteboard::Contents copied;
        const char* contentType;
        const char* types;
    };
    const Case cases[] = {
        {{QStringLiteral("hello"), false, {QStringLiteral("text/plain"), QStringLiteral("text/html"), QStringLiteral("text/rtf")}},
         "text", "text/plain, text/html, text/rtf"},
        {{QString(), true, {QStringLiteral("image/png")}}, "image", "image/png"},
        {{QStringLiteral("caption"), true, {QStringLiteral("text/plain"), QStringLiteral("image/png")}}, "text", "text/plain, image/png"},
        {{QString(), false, {QStringLiteral("application/x-color")}}, "other", "application/x-color"},
        {{QString(), false, {}}, "other", ""},
    };
    for (const Case& c : cases) {
        pasteboard.copy(c.copied);
        clock.advance(1);
        scheduler.advance(0.5);
        ASSERT_FALSE(fires.payloads.isEmpty());
        const Payload last = fires.payloads.takeLast();
        EXPECT_TRUE(fires.payloads.isEmpty());
        EXPECT_EQ(last.size(), 4);
        EXPECT_EQ(text(last, "text"), c.copied.text);
        EXPECT_EQ(text(last, "contentType"), QLatin1String(c.contentType));
        EXPECT_EQ(text(last, "types"), QLatin1String(c.types));
        EXPECT_EQ(text(last, "timestamp"), payloadTimestamp(clock.now()));
    }

    // The same text twice fires twice; two copies within one interval fire
    // once, with the latest contents.
    pasteboard.copy({QStringLiteral("same"), false, {QStringLiteral("text/plain")}});
    scheduler.advance(0.5);
    pasteboard.copy({QStringLiteral("same"), false, {QStringLiteral("text/plain")}});
    scheduler.advance(0.5);
    pasteboard.copy({QStringLiteral("first"), false, {QStringLiteral("text/plain")}});
    scheduler.advance(0.2);
    pasteboard.copy({QStringLiteral("second"), false, {QStringLiteral("text/plain")}});
    scheduler.advance(0.3);
    ASSERT_EQ(fires.payloads.size(), 3);
    EXPECT_EQ(text(fires.payloads.at(0), "text"), QStringLiteral("same"));
    EXPECT_EQ(text(fires.payloads.at(1), "text"), QStringLiteral("same"));
    EXPECT_EQ(text(fires.payloads.at(2), "text"), QStringLiteral("second"));

    // A password manager's copy never reaches a payload.
    pasteboard.copy({QStringLiteral("hunter2"), false, {QStringLiteral("text/plain"), QStringLiteral("x-kde-passwordManagerHint")}, true});
    scheduler.advance(0.5);
    EXPECT_EQ(fires.payloads.size(), 3);

    trigger.stop();
    trigger.stop();
    pasteboard.copy({QStringLiteral("after"), false, {}});
    scheduler.advance(5);
    EXPECT_EQ(fires.payloads.size(), 3);
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST(SystemPasteboard, ReadsTheToolkitsClipboard)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        GTEST_SKIP() << "needs a QGuiApplication";
    SystemPasteboard pasteboard;
    QClipboard* clipboard = QGuiApplication::clipboard();
    const qint64 before = pasteboard.changeCount();

    auto* rich = new QMimeData;
    rich->setText(QStringLiteral("hello"));
    rich->setHtml(QStringLiteral("<b>hello</b>"));
    clipboard->setMimeData(rich);
    EXPECT_EQ(pasteboard.changeCount(), before + 1);
    EXPECT_EQ(pasteboard.text(), QStringLiteral("hello"));
    EXPECT_TRUE(pasteboard.types().contains(QStringLiteral("text/plain")));
    EXPECT_TRUE(pasteboard.types().contains(QStringLiteral("text/html")));
    EXPECT_FALSE(pasteboard.hasImage());
    EXPECT_FALSE(pasteboard.isMarkedSecret());

    auto* image = new QMimeData;
    image->setData(QStringLiteral("image/png"), QByteArray("\x89PNG", 4));
    clipboard->setMimeData(image);
    EXPECT_EQ(pasteboard.changeCount(), before + 2);
    EXPECT_TRUE(pasteboard.text().isEmpty());
    EXPECT_TRUE(pasteboard.hasImage());

    auto* secret = new QMimeData;
    secret->setText(QStringLiteral("hunter2"));
    secret->setData(QStringLiteral("x-kde-passwordManagerHint"), "secret");
    clipboard->setMimeData(secret);
    EXPECT_TRUE(pasteboard.isMarkedSecret());

    // The same text copied again is a change too.
    auto* again = new QMimeData;
    again->setText(QStringLiteral("hunter2"));
    clipboard->setMimeData(again);
    EXPECT_EQ(pasteboard.changeCount(), before + 4);
    EXPECT_FALSE(pasteboard.isMarkedSecret());
    clipboard->clear();
}
