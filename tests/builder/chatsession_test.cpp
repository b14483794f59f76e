#include "builder/chatsession.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

TEST(ChatSession, AnnouncesOnlyChangesWhereTheRuleSaysSo)
{
    ChatSession session;
    QSignalSpy generating(&session, &ChatSession::isGeneratingChanged);
    QSignalSpy status(&session, &ChatSession::statusTextChanged);
    QSignalSpy reply(&session, &ChatSession::pendingReplyChanged);
    QSignalSpy question(&session, &ChatSession::pendingQuestionChanged);
    QSignalSpy queue(&session, &ChatSession::narrationQueueChanged);
    QSignalSpy turns(&session, &ChatSession::turnsChanged);

    session.setGenerating(false);
    session.setGenerating(true);
    session.setGenerating(true);
    session.setStatusText("Thinking\u2026");
    session.setStatusText("Thinking\u2026");
    session.setPendingReply(QString("a"));
    session.setPendingReply(QString("a"));
    session.setPendingReply(std::nullopt);
    const AskPayload ask{"Where?", {"Desktop"}};
    session.setPendingQuestion(ask);
    session.setPendingQuestion(ask);
    session.appendTurn(ChatTurn{QUuid::createUuid(), TurnRole::User, "hi", std::nullopt});
    session.setTurns(session.turns());
    session.appendNarration("one");
    session.setNarrationQueue(session.narrationQueue());
    session.appendNarration(" \t\n");

    EXPECT_EQ(generating.count(), 1);
    EXPECT_EQ(status.count(), 1);
    EXPECT_EQ(reply.count(), 2);
    EXPECT_EQ(question.count(), 2);
    EXPECT_EQ(turns.count(), 2);
    EXPECT_EQ(queue.count(), 1);

    ASSERT_TRUE(session.takeNarration());
    EXPECT_EQ(queue.count(), 2);
    EXPECT_FALSE(session.takeNarration());
    EXPECT_EQ(queue.count(), 2);
}

TEST(ChatSession, SplitsNarrationIntoTrimmedLines)
{
    ChatSession session;
    session.appendNarration("First line\n\n   second line  \t\n");
    const QList<NarrationLine> lines = session.narrationQueue();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].text, "First line");
    EXPECT_EQ(lines[1].text, "second line");
    EXPECT_NE(lines[0].id, lines[1].id);
}

TEST(ChatSession, FindsTheNewestBuildTurn)
{
    ChatSession session;
    EXPECT_FALSE(session.hasBuildTurn());
    EXPECT_TRUE(session.latestBuildEvents().isEmpty());

    const QList<StagingEvent> built{StagingEvent::Narration{"plan"}, StagingEvent::BuildCompleted{}};
    const auto assistant = [](TurnResult result) {
        return ChatTurn{QUuid::createUuid(), TurnRole::Assistant, "raw", result};
    };
    session.appendTurn(ChatTurn{QUuid::createUuid(), TurnRole::User, "build it", std::nullopt});
    session.appendTurn(assistant(TurnResult::Build{FlowDraft{"n", "plan", {}, {}}, built}));
    session.appendTurn(assistant(TurnResult::Reply{"done"}));
    session.appendTurn(assistant(TurnResult::Failure{"", {"The AI request failed: timeout"}}));
    session.appendTurn(ChatTurn{QUuid::createUuid(), TurnRole::User, "again", std::nullopt});
    EXPECT_TRUE(session.hasBuildTurn());
    EXPECT_EQ(session.latestBuildEvents(), built);

    const QList<StagingEvent> changed{StagingEvent::BuildCompleted{}};
    session.appendTurn(assistant(TurnResult::BuildDelta{FlowDraftDelta{"p", {}}, changed}));
    EXPECT_EQ(session.latestBuildEvents(), changed);
}

} // namespace
