#include "engine/subflowplayback.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

using S = NodeExecutionStatus;

TEST(SubflowPlayback, EventsReachTheSessionOfTheirFlow)
{
    const QUuid flowA = QUuid::createUuid(), child = QUuid::createUuid();
    const QUuid callerOne = QUuid::createUuid(), callerTwo = QUuid::createUuid(), childNode = QUuid::createUuid();
    RunNodePreviewSession session(flowA);
    QList<SubflowPlaybackEvent> heard;
    session.onEvent = [&](const SubflowPlaybackEvent& event) { heard.append(event); };
    SubflowPlaybackSink sink;
    sink.registerSession(&session);

    const SubflowPlaybackEvent first { callerOne, child, QUuid::createUuid(), childNode, S::running() };
    const SubflowPlaybackEvent secondRun { callerOne, child, QUuid::createUuid(), childNode, S::success() };
    const SubflowPlaybackEvent otherCaller { callerTwo, child, QUuid::createUuid(), childNode, S::failed("x") };
    sink.emitEvent(first, flowA);
    sink.emitEvent(secondRun, flowA);   // the same card: the later status wins
    sink.emitEvent(otherCaller, flowA); // another sub-flow node: its own card
    sink.emitEvent(first, QUuid::createUuid()); // no session: dropped

    ASSERT_EQ(session.liveStatus().size(), 2);
    EXPECT_TRUE(session.liveStatus().value(PreviewKey { callerOne, child, childNode }).is(S::Kind::success));
    EXPECT_TRUE(session.liveStatus().value(PreviewKey { callerTwo, child, childNode }).is(S::Kind::failed));
    EXPECT_EQ(heard.size(), 3);

    session.reset();
    EXPECT_TRUE(session.liveStatus().isEmpty());
    sink.post(first, flowA); // from a worker's point of view: arrives through the event loop
    EXPECT_TRUE(session.liveStatus().isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(session.liveStatus().size(), 1);
}

TEST(SubflowPlayback, EventsCompareByStatusWord)
{
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid(), d = QUuid::createUuid();
    auto event = [&](const S& status) { return SubflowPlaybackEvent { a, b, c, d, status }; };
    EXPECT_EQ(event(S::deadEnd("outlet_no")), event(S::success()));
    EXPECT_EQ(event(S::incoming()), event(S::idle()));
    EXPECT_EQ(event(S::failed("x")), event(S::failed("x")));
    EXPECT_NE(event(S::failed("x")), event(S::failed("y")));
    EXPECT_NE(event(S::running()), event(S::success()));
}

} // namespace
