#include "engine/selfeventsuppressor.h"
#include "support/manualclock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct SuppressorFixture : ::testing::Test {
    ManualClock clock;
    SelfEventSuppressor suppressor { clock };
    QUuid flowX = QUuid::createUuid();
    QUuid flowY = QUuid::createUuid();
    QTemporaryDir dir;

    QString file(const QString& name) const { return dir.path() + u'/' + name; }
};

TEST_F(SuppressorFixture, SpellingsOfOnePathMeet)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir("Real"));
    ASSERT_TRUE(QFile::link(file("Real"), file("Linked")));
    const QString precomposed = QString::fromUtf8("Caf\u00e9.txt");
    const QString decomposed = QStringLiteral("Cafe\u0301.txt");

    struct Case { QString suppressed; QString reported; bool sameFlow; bool dropped; };
    const Case cases[] = {
        { file("Real/Report.TXT"), file("real/report.txt"), true, true },      // letter case
        { file("Linked/a.txt"), file("Real/a.txt"), true, true },               // through a linked folder
        { file("Real/") + precomposed, file("Real/") + decomposed, true, true },// composition of accents
        { file("Real/./x/../b.txt"), file("Real/b.txt"), true, true },          // standardised
        { file("Linked/gone/c.txt"), file("Real/gone/c.txt"), true, true },     // missing file under a link
        { file("Real/d.txt"), file("Real/d.txt"), false, false },               // keys include the flow
        { file("Real/e.txt"), file("Real/other.txt"), true, false },
    };
    for (const Case& c : cases) {
        suppressor.suppress(flowX, { c.suppressed }, 10);
        EXPECT_EQ(suppressor.shouldSuppress(c.sameFlow ? flowX : flowY, c.reported), c.dropped)
            << c.suppressed.toStdString() << " vs " << c.reported.toStdString();
    }
}

TEST_F(SuppressorFixture, WindowsExpireAndExtend)
{
    const QString path = file("a.txt");
    suppressor.suppress(flowX, { QString(), path }, 10);
    EXPECT_TRUE(suppressor.shouldSuppress(flowX, path));
    EXPECT_TRUE(suppressor.shouldSuppress(flowX, path)); // the first event does not use the entry up
    EXPECT_FALSE(suppressor.shouldSuppress(flowX, QString()));

    clock.advance(5);
    suppressor.suppress(flowX, { path }, 10); // now reaches 15 s after the first call
    suppressor.suppress(flowX, { path }, 1);  // a shorter window does not shorten it
    clock.advance(9.5);
    EXPECT_TRUE(suppressor.shouldSuppress(flowX, path));
    clock.advance(0.5); // exactly at the expiry: still dropped
    EXPECT_TRUE(suppressor.shouldSuppress(flowX, path));
    clock.advance(0.5);
    EXPECT_FALSE(suppressor.shouldSuppress(flowX, path));

    suppressor.suppress(flowY, { path }, 10);
    clock.advance(10.5);
    EXPECT_FALSE(suppressor.shouldSuppress(flowY, path));
    EXPECT_FALSE(suppressor.shouldSuppress(flowY, path));
}

// The windows are time passed: the wall clock set back or forward by two
// hours between the write and the event neither ends a window early nor
// stretches it.
TEST_F(SuppressorFixture, AWallClockSetBackOrForwardMovesNoWindow)
{
    struct Case { double wallStep; double passed; bool suppressed; bool ownWrite; };
    const Case cases[] = {
        { -7200, 5, true, true },
        { 7200, 5, true, true },
        { -7200, 11, false, true },
        { 7200, 11, false, true },
        { -7200, SelfEventSuppressor::writtenMemorySeconds + 1, false, false },
        { 7200, SelfEventSuppressor::writtenMemorySeconds + 1, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "wall step " << c.wallStep << ", passed " << c.passed);
        const QString path = file(QUuid::createUuid().toString(QUuid::WithoutBraces));
        suppressor.suppress(flowX, { path }, 10);
        clock.stepWallTime(c.wallStep);
        clock.advance(c.passed);
        const SelfEventSuppressor::Verdict verdict = suppressor.judge(flowX, path);
        EXPECT_EQ(verdict.suppress, c.suppressed);
        EXPECT_EQ(verdict.ownWrite, c.ownWrite);
    }
}

// What the flow wrote stays known as its own past the suppression window,
// for the loop breaker; another flow's writes are not this flow's, but are
// named as a writer of the path to every flow.
TEST_F(SuppressorFixture, RemembersOwnWritesPastTheWindow)
{
    const QString path = file("out.txt");
    suppressor.suppress(flowX, { path }, 10);
    EXPECT_EQ(suppressor.judge(flowX, path), (SelfEventSuppressor::Verdict { true, true, { flowX } }));
    EXPECT_EQ(suppressor.judge(flowY, path), (SelfEventSuppressor::Verdict { false, false, { flowX } }))
        << "not the asking flow's own write, but a flow's run wrote it";
    clock.advance(11);
    EXPECT_EQ(suppressor.judge(flowX, file("OUT.txt")), (SelfEventSuppressor::Verdict { false, true, { flowX } }));
    EXPECT_EQ(suppressor.judge(flowX, file("other.txt")), (SelfEventSuppressor::Verdict { false, false }));
    clock.advance(SelfEventSuppressor::writtenMemorySeconds);
    EXPECT_EQ(suppressor.judge(flowX, path), (SelfEventSuppressor::Verdict { false, false }));
}

} // namespace
