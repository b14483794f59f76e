#include "stagingfixture.h"

#include "platform/preferences.h"
#include "platform/reducemotionprovider.h"
#include "support/recordingopener.h"
#include "support/screenprobe.h"
#include "support/screensdir.h"
#include "ui/builder/cardmarkdown.h"
#include "ui/builder/flowbuildercapsuleview.h"
#include "ui/common/fnodemark.h"
#include "ui/common/glasscard.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using Model = BuilderCapsuleModel;

QPalette appearance(bool dark)
{
    QPalette palette;
    palette.setColor(QPalette::Window, dark ? QColor(30, 30, 32) : QColor(240, 240, 242));
    palette.setColor(QPalette::WindowText, dark ? QColor(235, 235, 235) : QColor(30, 30, 32));
    palette.setColor(QPalette::Text, dark ? QColor(235, 235, 235) : QColor(30, 30, 32));
    palette.setColor(QPalette::Base, dark ? QColor(44, 44, 46) : QColor(255, 255, 255));
    palette.setColor(QPalette::Button, dark ? QColor(58, 58, 60) : QColor(250, 250, 250));
    palette.setColor(QPalette::ButtonText, dark ? QColor(235, 235, 235) : QColor(30, 30, 32));
    palette.setColor(QPalette::PlaceholderText, dark ? QColor(150, 150, 155) : QColor(110, 110, 115));
    palette.setColor(QPalette::Highlight, dark ? QColor(0x2f, 0x6f, 0xe0) : QColor(0x3d, 0x7e, 0xe8));
    return palette;
}

struct CapsuleTest : StagingFixture {
    CapsuleTest()
    {
        makeService("gpt-4o");
        host.resize(1000, 700);
        canvas->setParent(&host);
        canvas->setGeometry(host.rect());
    }
    ~CapsuleTest() override
    {
        capsule.reset();
        canvas->setParent(nullptr);
    }

    FlowBuilderCapsuleView& open(bool withCanvas = true)
    {
        capsule.reset();
        const FlowBuilderCapsuleView::Dependencies deps{
            .preferences = preferences, .clock = uiClock, .reduceMotion = motion, .opener = opener};
        CanvasView* view = withCanvas ? canvas.get() : nullptr;
        capsule = std::make_unique<FlowBuilderCapsuleView>(*service, canvasVM, [view] { return view; }, deps, &host);
        capsule->setGeometry(host.rect());
        host.show();
        capsule->show();
        capsule->finishAnimations();
        return *capsule;
    }

    ChatTurn build(const QList<StagingEvent>& events = {}, const QString& name = "Tidy", const QString& plan = "Move")
    {
        ChatTurn turn{QUuid::createUuid(), TurnRole::Assistant, "{}",
                      TurnResult(TurnResult::Build{FlowDraft{name, plan, {}, {}}, events})};
        session.appendTurn(turn);
        return turn;
    }
    ChatTurn failure(const QString& plan, const QStringList& errors)
    {
        ChatTurn turn{QUuid::createUuid(), TurnRole::Assistant, "", TurnResult(TurnResult::Failure{plan, errors})};
        session.appendTurn(turn);
        return turn;
    }
    void user(const QString& text) { session.appendTurn(ChatTurn{QUuid::createUuid(), TurnRole::User, text, std::nullopt}); }

    QTemporaryDir folder;
    Preferences preferences{std::make_unique<QSettings>(folder.filePath("prefs.ini"), QSettings::IniFormat)};
    FixedReduceMotionProvider motion{false};
    RecordingOpener opener;
    QWidget host;
    std::unique_ptr<FlowBuilderCapsuleView> capsule;
};

TEST_F(CapsuleTest, AnEmptyFlowShowsTheCentredPromptAndAnythingElseTheDockedColumn)
{
    FlowBuilderCapsuleView& view = open();
    EXPECT_TRUE(view.promptCapsule()->isVisible());
    EXPECT_FALSE(view.bar()->isVisible());
    ASSERT_EQ(view.suggestionChips().size(), 3);
    EXPECT_EQ(view.suggestionChips()[0]->text(), "Organize my Downloads into folders by type");
    EXPECT_EQ(view.promptField()->placeholderText(), "Describe a workflow to build…");
    EXPECT_EQ(view.promptCapsule()->width() - GlassCard::shadowMargins().left() - GlassCard::shadowMargins().right(), 560);
    host.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&host));
    EXPECT_TRUE(view.promptField()->hasFocus()) << "the user can type at once";
    EXPECT_FALSE(view.promptSendButton()->isEnabled());
    QTest::keyClicks(view.promptField(), "   ");
    EXPECT_FALSE(view.promptSendButton()->isEnabled()) << "blanks alone cannot be sent";
    view.model().setInputText(" \n\t ");
    EXPECT_FALSE(view.promptSendButton()->isEnabled());
    EXPECT_FALSE(view.model().submitInput());

    kit.add("Start", "trigger.timer");
    flow().touch();
    EXPECT_FALSE(view.promptCapsule()->isVisible());
    EXPECT_TRUE(view.bar()->isVisible());
    view.finishAnimations();
    EXPECT_EQ(view.bar()->width() - GlassCard::shadowMargins().left() - GlassCard::shadowMargins().right(), 480);
    view.finishAnimations();
    EXPECT_EQ(view.bar()->geometry().bottom() - GlassCard::shadowMargins().bottom(), 700 - 12 - 1);

    // Deleting the last node leaves the keyboard where it was (the canvas),
    // so Ctrl+Z there can put the node back.
    auto* elsewhere = new QLineEdit(&host);
    elsewhere->show();
    elsewhere->setFocus();
    ASSERT_TRUE(elsewhere->hasFocus());
    flow().removeNode(flow().nodes().first()->id());
    flow().touch();
    EXPECT_TRUE(view.promptCapsule()->isVisible());
    EXPECT_TRUE(elsewhere->hasFocus());
}

// On an empty flow the prompt sits where a first card is dropped: the card's
// drag (its type's id as text) passes through the field to the canvas, which
// adds the node there; other text still drops into the field.
TEST_F(CapsuleTest, APaletteCardDroppedOnTheChatFieldAddsItsNodeThere)
{
    FlowBuilderCapsuleView& view = open();
    QLineEdit* field = view.promptField();
    ASSERT_TRUE(field->isVisible());
    const QPoint at = field->rect().center();
    const QPointF onCanvas = canvas->viewport()->mapFrom(&host, QPointF(field->mapTo(&host, at)));
    QMimeData card;
    card.setText("trigger.timer");

    QDragEnterEvent enter(at, Qt::CopyAction, &card, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &card, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(field, &drop);
    EXPECT_TRUE(drop.isAccepted());

    EXPECT_EQ(field->text(), "") << "the type's id is not typed into the chat";
    EXPECT_EQ(view.model().inputText(), "");
    ASSERT_EQ(flow().nodes().size(), 1);
    const WorkflowNodePtr added = flow().nodes().first();
    EXPECT_EQ(added->typeID(), "trigger.timer");
    const QPointF world = canvasVM.viewToWorld(onCanvas);
    EXPECT_LT(std::abs(added->position().x() + 110 - world.x()), 20) << "where it was dropped";
    EXPECT_LT(std::abs(added->position().y() + 17 - world.y()), 20);

    QMimeData words;
    words.setText("rename my photos");
    QDragEnterEvent wordsEnter(at, Qt::CopyAction, &words, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view.barField(), &wordsEnter);
    EXPECT_TRUE(wordsEnter.isAccepted()) << "plain text is still the field's";
}

TEST_F(CapsuleTest, SendTrimsAndClearsOrKeepsTheText)
{
    FlowBuilderCapsuleView& view = open();
    ai.reply(R"({"action":"reply","message":"Hi"})");
    QTest::keyClicks(view.promptField(), "  tidy my desktop  ");
    EXPECT_TRUE(view.promptSendButton()->isEnabled());
    QTest::keyClick(view.promptField(), Qt::Key_Return);
    EXPECT_EQ(view.model().inputText(), "");
    EXPECT_EQ(view.promptField()->text(), "");
    ASSERT_FALSE(session.turns().isEmpty());
    EXPECT_EQ(session.turns()[0].text, "tidy my desktop");
    EXPECT_TRUE(view.bar()->isVisible()) << "the first turn docks the capsule";
    EXPECT_EQ(view.barStack()->currentIndex(), 1) << "working";

    // While a turn runs, and without a canvas, nothing is sent and the field keeps its text.
    view.model().setInputText("more");
    EXPECT_FALSE(view.model().submitInput());
    EXPECT_EQ(view.model().inputText(), "more");
    ASSERT_TRUE(finishTurn());
    EXPECT_EQ(view.barStack()->currentIndex(), 0);
    EXPECT_EQ(view.barField()->text(), "more");

    FlowBuilderCapsuleView& blind = open(false);
    blind.model().setInputText("hello");
    EXPECT_FALSE(blind.model().submitInput());
    EXPECT_EQ(blind.model().inputText(), "hello");
}

TEST_F(CapsuleTest, ASuggestionChipSendsItsTextAndEmptiesTheField)
{
    FlowBuilderCapsuleView& view = open();
    ai.reply(R"({"action":"reply","message":"ok"})");
    view.model().setInputText("something else");
    QTest::mouseClick(view.suggestionChips()[1], Qt::LeftButton);
    ASSERT_EQ(session.turns().size(), 1);
    EXPECT_EQ(session.turns()[0].text, "OCR screenshots and save the text");
    EXPECT_EQ(view.model().inputText(), "");
    ASSERT_TRUE(finishTurn());
}

TEST_F(CapsuleTest, FailureCardsTitleShowsThePlanAndTheFirstErrorAndCanBeDismissed)
{
    FlowBuilderCapsuleView& view = open();
    failure(" \n ", {"first", "second", "third"});
    EXPECT_TRUE(view.failureCard()->isVisible());
    EXPECT_EQ(view.failureTitleLabel()->text(), "I couldn't complete this request — nothing was changed on your canvas.");
    EXPECT_FALSE(view.failurePlanScroll()->isVisible());
    EXPECT_EQ(view.failureErrorLabel()->text(), "first");

    const ChatTurn planned = failure("1. Open the folder\n2. Move the files", {});
    EXPECT_EQ(view.failureTitleLabel()->text(),
              "I couldn't build this automatically — here's the plan to follow by hand:");
    EXPECT_TRUE(view.failurePlanScroll()->isVisible());
    EXPECT_LE(view.failurePlanScroll()->height(), 160);
    EXPECT_FALSE(view.failureErrorLabel()->isVisible());

    view.failureCard()->findChild<QToolButton*>("dismissFailure")->click();
    view.finishAnimations();
    EXPECT_FALSE(view.failureCard()->isVisible());
    EXPECT_EQ(view.model().visibleFailureTurn(), std::nullopt);
    // A capsule that appears anew shows it again: the dismissal is view state.
    EXPECT_TRUE(open().failureCard()->isVisible());
    user("next");
    capsule->finishAnimations();
    EXPECT_FALSE(capsule->failureCard()->isVisible()) << "only the newest turn counts";
}

TEST_F(CapsuleTest, TheSmallModelNoticeFollowsTheModelTheBuildAndItsPreference)
{
    makeService("llama3.1:8b");
    FlowBuilderCapsuleView& view = open();
    user("build");
    EXPECT_FALSE(view.smallModelCard()->isVisible()) << "not before a build";
    build();
    EXPECT_TRUE(view.smallModelCard()->isVisible());
    view.smallModelCard()->findChild<QToolButton*>("dismissSmallModel")->click();
    view.finishAnimations();
    EXPECT_FALSE(view.smallModelCard()->isVisible());
    EXPECT_TRUE(preferences.boolValue(PreferenceKeys::flowBuilderSmallModelNoteDismissed));
    EXPECT_FALSE(open().smallModelCard()->isVisible()) << "for good";

    preferences.setValue(PreferenceKeys::flowBuilderSmallModelNoteDismissed, false);
    makeService("llama3.1:70b");
    EXPECT_FALSE(open().smallModelCard()->isVisible());
}

TEST_F(CapsuleTest, TheChecklistOpensOncePerBuildAndReviewSelectsTheNode)
{
    const QUuid move = kit.add("Move", "action.move", {{"destination", AnyCodable("{{NEEDS_INPUT: where}}")}});
    const QUuid start = kit.add("Start", "trigger.timer");
    build({StagingEvent::NodeAdded{"n1", move, "action.move", {}}});
    FlowBuilderCapsuleView& view = open();
    EXPECT_FALSE(view.model().showChecklist()) << "a build older than the capsule does not open it";
    EXPECT_TRUE(view.checklistButton()->isVisible());
    EXPECT_EQ(view.model().overallChecklistState(), AttentionState::Red);

    build({StagingEvent::NodeAdded{"n1", move, "action.move", {}}});
    EXPECT_TRUE(view.model().showChecklist());
    EXPECT_TRUE(view.checklist()->isVisible());
    const Model::ChecklistGroups groups = view.model().checklistGroups();
    EXPECT_FALSE(groups.red.isEmpty());
    EXPECT_TRUE(groups.blocking);
    EXPECT_TRUE(view.checklist()->footer()->isVisible());
    EXPECT_EQ(view.checklist()->summaryLabel()->text(), groups.summary);

    model->selection().setNodeIDs({start});
    QToolButton* review = view.checklist()->findChild<QToolButton*>("review");
    ASSERT_NE(review, nullptr);
    review->click();
    EXPECT_EQ(model->selection().nodeIDs(), QSet<QUuid>{move}) << "only that node";
    EXPECT_FALSE(view.model().showChecklist());
    EXPECT_FALSE(view.checklist()->isVisible());
    user("again");
    EXPECT_FALSE(view.model().showChecklist()) << "closing does not reopen it for the same build";

    EXPECT_EQ(Model::checklistSummary(0, 0), "All clear");
    EXPECT_EQ(Model::checklistSummary(1, 2), "1 needs you · 2 to verify");
    EXPECT_EQ(Model::checklistSummary(3, 0), "3 need you");
    EXPECT_EQ(Model::checklistSummary(0, 2), "2 to verify");
}

TEST_F(CapsuleTest, TheBarFollowsTheChat)
{
    kit.add("Start", "trigger.timer");
    FlowBuilderCapsuleView& view = open();
    EXPECT_FALSE(view.historyButton()->isEnabled()) << "a new chat has no history";
    EXPECT_FALSE(view.checklistButton()->isVisible());
    EXPECT_EQ(view.barField()->placeholderText(), "Describe a workflow to build…");
    user("hello");
    EXPECT_TRUE(view.historyButton()->isEnabled());
    EXPECT_EQ(view.barField()->placeholderText(), "Refine this workflow…");
    session.setPendingQuestion(AskPayload{"Where?", {}});
    EXPECT_EQ(view.barField()->placeholderText(), "Type an answer…");
    session.appendTurn(ChatTurn{QUuid::createUuid(), TurnRole::Assistant, "", TurnResult(TurnResult::Reply{"hi"})});
    EXPECT_FALSE(view.checklistButton()->isVisible()) << "replies, questions and failures build nothing";
    build();
    EXPECT_TRUE(view.checklistButton()->isVisible());

    session.setGenerating(true);
    EXPECT_EQ(view.barStack()->currentIndex(), 1);
    EXPECT_EQ(view.statusLine()->text(), "Working…");
    EXPECT_TRUE(view.workingMark()->pulsing());
    EXPECT_TRUE(view.statusLine()->isShimmering());
    session.setStatusText("Thinking…");
    EXPECT_EQ(view.statusLine()->text(), "Thinking…");
    session.setStatusText("   ");
    EXPECT_EQ(view.statusLine()->text(), "   ") << "only an empty status reads Working…";
    motion.setReduceMotion(true);
    EXPECT_FALSE(view.statusLine()->isShimmering()) << "nothing redraws on a timer with reduced motion";
    session.setGenerating(false);
    EXPECT_EQ(view.barStack()->currentIndex(), 0);

    // The shimmer: six stops sorted by location, sliding with the phase.
    const QGradientStops still = Model::shimmerGradient(0);
    ASSERT_EQ(still.size(), 6);
    EXPECT_EQ(still[0].first, 0.0);
    EXPECT_EQ(still[0].second, QColor(0xF7, 0x56, 0x53));
    EXPECT_EQ(still[1].first, 0.0) << "stop 5 wraps onto stop 0";
    EXPECT_EQ(still[1].second, still[0].second);
    EXPECT_NEAR(still[5].first, 0.8, 1e-12);
    const QGradientStops moved = Model::shimmerGradient(0.5);
    for (qsizetype i = 1; i < moved.size(); ++i)
        EXPECT_LE(moved[i - 1].first, moved[i].first);
    EXPECT_NEAR(moved[0].first, 0.1, 1e-12);
    EXPECT_EQ(moved[0].second, QColor(0x2D, 0xAD, 0xED));
    EXPECT_NEAR(Model::shimmerPhase(2.7), 0.5, 1e-12);
}

TEST_F(CapsuleTest, NarrationBubblesArePacedExpireAndAtMostThreeShow)
{
    kit.add("Start", "trigger.timer");
    FlowBuilderCapsuleView& view = open();
    const double t0 = scheduler.now();
    session.appendNarration("one\ntwo\nthree\nfour\nfive");
    const auto texts = [&] {
        QStringList shown;
        for (const NarrationLine& line : view.model().visibleBubbles())
            shown << line.text;
        return shown;
    };
    EXPECT_EQ(texts(), QStringList{"one"});
    scheduler.advance(0.8);
    EXPECT_EQ(texts(), (QStringList{"one", "two"}));
    scheduler.advance(0.8);
    EXPECT_EQ(texts(), (QStringList{"one", "two", "three"}));
    EXPECT_EQ(view.narrationStack()->findChildren<QLabel*>().size(), 3);
    scheduler.advance(0.8); // 2.4 s: four displayed, three shown
    EXPECT_EQ(view.model().displayedBubbles().size(), 4);
    EXPECT_EQ(texts(), (QStringList{"two", "three", "four"}));
    scheduler.advance(3.0 - (scheduler.now() - t0)); // 3 s: the first goes
    EXPECT_EQ(view.model().displayedBubbles().first().text, "two");
    scheduler.advance(10);
    EXPECT_TRUE(view.model().displayedBubbles().isEmpty());
    EXPECT_FALSE(view.model().isDrainingNarration());
    EXPECT_FALSE(view.narrationStack()->isVisible());
}

TEST_F(CapsuleTest, HistoryShowsEachTurnsTextAndOpensAtTheNewest)
{
    kit.add("Start", "trigger.timer");
    FlowBuilderCapsuleView& view = open();
    for (int i = 0; i < 10; ++i)
        user(QStringLiteral("request %1").arg(i));
    const ChatTurn built = build({}, "Tidy", "");
    failure("", {"A", "B"});
    view.historyButton()->click();
    view.finishAnimations();
    EXPECT_TRUE(view.historyPanel()->isVisible());
    EXPECT_FALSE(view.failureCard()->isVisible()) << "the panel takes the cards' place";
    EXPECT_TRUE(view.bar()->isVisible());
    EXPECT_LE(view.historyPanel()->height(), 320 + GlassCard::shadowMargins().top() + GlassCard::shadowMargins().bottom());
    QScrollBar* bar = view.historyScroll()->verticalScrollBar();
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum()) << "opened at the newest turn";

    EXPECT_EQ(Model::turnDisplayText(built), "Built \"Tidy\" — ");
    EXPECT_EQ(Model::turnDisplayText(session.turns().last()), "Couldn't build this automatically.\nA\nB");
    const ChatTurn planned{QUuid::createUuid(), TurnRole::Assistant, "", TurnResult(TurnResult::Failure{"Do it", {"A"}})};
    EXPECT_EQ(Model::turnDisplayText(planned), "Couldn't build this automatically.\nDo it");
    const ChatTurn delta{QUuid::createUuid(), TurnRole::Assistant, "",
                         TurnResult(TurnResult::BuildDelta{FlowDraftDelta{"Add a step", {}}, {}})};
    EXPECT_EQ(Model::turnDisplayText(delta), "Updated the workflow — Add a step");

    // A click outside the panel and the bar closes it.
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_FALSE(view.model().showHistory());
    view.finishAnimations();
    EXPECT_FALSE(view.historyPanel()->isVisible());
}

TEST_F(CapsuleTest, CardTextIsEscapedInlineMarkdownAndOnlyWebAndMailLinksOpen)
{
    EXPECT_EQ(CardMarkdown::richText("a **b** <img src=x> `c`"),
              "<span style=\"white-space: pre-wrap;\">a <b>b</b> &lt;img src=x&gt; <code>c</code></span>");
    EXPECT_EQ(CardMarkdown::richText("one\ntwo"), "<span style=\"white-space: pre-wrap;\">one<br>two</span>");
    EXPECT_TRUE(CardMarkdown::richText("[docs](https://example.com/a?b=1)").contains("<a href=\"https://example.com/a?b=1\">docs</a>"));
    EXPECT_FALSE(CardMarkdown::richText("[run](file:///etc/passwd)").contains("<a ")) << "file links stay text";
    EXPECT_FALSE(CardMarkdown::richText("[x](javascript:alert(1))").contains("<a "));
    EXPECT_EQ(CardMarkdown::richText("**open"), "<span style=\"white-space: pre-wrap;\">**open</span>");

    kit.add("Start", "trigger.timer");
    FlowBuilderCapsuleView& view = open();
    session.setPendingReply("See [the docs](https://example.com/docs) or [mail](mailto:help@example.com).");
    EXPECT_TRUE(view.replyCard()->isVisible());
    emit view.replyLabel()->linkActivated("https://example.com/docs");
    emit view.replyLabel()->linkActivated("mailto:help@example.com");
    emit view.replyLabel()->linkActivated("file:///etc/passwd");
    EXPECT_EQ(opener.openedURLs(), (QStringList{"https://example.com/docs", "mailto:help@example.com"}));

    session.setPendingQuestion(AskPayload{"Which **folder**?", {"Desktop", "Downloads"}});
    EXPECT_TRUE(view.questionCard()->isVisible());
    ASSERT_EQ(view.quickReplyButtons().size(), 2);
    ai.reply(R"({"action":"reply","message":"ok"})");
    view.quickReplyButtons()[1]->click();
    EXPECT_EQ(session.turns().last().text, "Downloads");
    ASSERT_TRUE(finishTurn());
    session.setPendingQuestion(AskPayload{"Anything else?", {}});
    EXPECT_TRUE(view.quickReplyButtons().isEmpty() || !view.quickReplyButtons()[0]->parentWidget()->isVisible());
}

TEST_F(CapsuleTest, OnlyTheVisiblePiecesTakeClicks)
{
    kit.add("Start", "trigger.timer");
    FlowBuilderCapsuleView& view = open();
    const QPoint empty(20, 20);
    EXPECT_FALSE(view.mask().contains(empty)) << "the canvas around the capsule keeps its clicks";
    EXPECT_EQ(host.childAt(empty), canvas->viewport());
    EXPECT_TRUE(view.mask().contains(view.bar()->geometry().center()));
}

double opacityOf(const QWidget* widget)
{
    const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(widget->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

int insetWidth(const QWidget* capsule)
{
    return capsule->width() - GlassCard::shadowMargins().left() - GlassCard::shadowMargins().right();
}

TEST_F(CapsuleTest, TheCapsuleMovesAndResizesBetweenItsPlacesWhileTheChipsFade)
{
    FlowBuilderCapsuleView& view = open();
    const QRect prompt = view.promptCapsule()->geometry();
    QToolButton* chip = view.suggestionChips()[0];
    const QPoint chipPlace = chip->pos();

    user("hello");
    ASSERT_TRUE(view.bar()->isVisible());
    EXPECT_FALSE(view.promptCapsule()->isVisible());
    EXPECT_EQ(view.bar()->geometry(), prompt) << "the bar sets off from the prompt's frame";
    scheduler.advance(0.15);
    const QRect between = view.bar()->geometry();
    EXPECT_GT(insetWidth(view.bar()), 480);
    EXPECT_LT(insetWidth(view.bar()), 560);
    EXPECT_GT(between.y(), prompt.y());
    EXPECT_TRUE(chip->isVisible()) << "the chips fade out";
    EXPECT_GT(opacityOf(chip), 0.0);
    EXPECT_LT(opacityOf(chip), 1.0);
    EXPECT_EQ(chip->pos(), chipPlace) << "without moving";
    scheduler.advance(1.0);
    EXPECT_EQ(insetWidth(view.bar()), 480);
    EXPECT_EQ(view.bar()->geometry().bottom() - GlassCard::shadowMargins().bottom(), 700 - 12 - 1);
    EXPECT_FALSE(chip->isVisible());
    const QRect bar = view.bar()->geometry();

    // Back to the centre with reduced motion: linear over 0.1 s.
    motion.setReduceMotion(true);
    session.setTurns({});
    ASSERT_TRUE(view.promptCapsule()->isVisible());
    EXPECT_EQ(view.promptCapsule()->geometry(), bar);
    scheduler.advance(0.05);
    EXPECT_NEAR(insetWidth(view.promptCapsule()), 520, 2);
    EXPECT_NEAR(opacityOf(chip), 0.5, 0.1);
    scheduler.advance(0.06);
    EXPECT_EQ(view.promptCapsule()->geometry(), prompt);
    EXPECT_EQ(opacityOf(chip), 1.0);
    EXPECT_EQ(chip->pos(), chipPlace);
}

TEST_F(CapsuleTest, CardsComeUpFadingInAndGoTheSameWay)
{
    kit.add("Start", "trigger.timer");
    FlowBuilderCapsuleView& view = open();
    failure("", {"boom"});
    GlassCard* card = view.failureCard();
    ASSERT_TRUE(card->isVisible());
    EXPECT_EQ(opacityOf(card), 0.0);
    const int start = card->y();
    scheduler.advance(0.1);
    EXPECT_GT(opacityOf(card), 0.0);
    EXPECT_LT(opacityOf(card), 1.0);
    EXPECT_LT(card->y(), start) << "rising into its place";
    scheduler.advance(1.0);
    const int rest = card->y();
    EXPECT_EQ(start - rest, card->height()) << "it came up its own height";
    EXPECT_EQ(opacityOf(card), 1.0);

    card->findChild<QToolButton*>("dismissFailure")->click();
    scheduler.advance(0.1);
    EXPECT_TRUE(card->isVisible()) << "it leaves with the card transition";
    EXPECT_LT(opacityOf(card), 1.0);
    EXPECT_GT(card->y(), rest);
    scheduler.advance(1.0);
    EXPECT_FALSE(card->isVisible());

    // The history panel goes the same way; with reduced motion cards only fade.
    view.historyButton()->click();
    scheduler.advance(1.0);
    ASSERT_TRUE(view.historyPanel()->isVisible());
    motion.setReduceMotion(true);
    view.model().closeHistory();
    scheduler.advance(0.05);
    EXPECT_TRUE(view.historyPanel()->isVisible());
    EXPECT_NEAR(opacityOf(view.historyPanel()), 0.5, 0.1);
    scheduler.advance(0.06);
    EXPECT_FALSE(view.historyPanel()->isVisible());
    failure("", {"again"});
    const int still = card->y();
    scheduler.advance(0.05);
    EXPECT_EQ(card->y(), still) << "reduced motion: no rising";
    EXPECT_NEAR(opacityOf(card), 0.5, 0.1);
}

TEST_F(CapsuleTest, NarrationBubblesRiseInFadeOutInPlaceAndTheOthersSlide)
{
    kit.add("Start", "trigger.timer");
    FlowBuilderCapsuleView& view = open();
    const auto top = [&](QLabel* bubble) { return bubble->mapTo(&view, QPoint()).y(); };
    session.appendNarration("Adding a trigger\nMoving the files");
    ASSERT_EQ(view.narrationBubbles().size(), 1);
    QLabel* first = view.narrationBubbles()[0];
    EXPECT_EQ(opacityOf(first), 0.0);
    const int entering = top(first);
    scheduler.advance(0.1);
    EXPECT_LT(top(first), entering) << "rising from below";
    EXPECT_GT(opacityOf(first), 0.0);
    scheduler.advance(0.7); // 0.8 s: the second line
    ASSERT_EQ(view.narrationBubbles().size(), 2);
    EXPECT_EQ(view.narrationBubbles()[0], first) << "the same bubble stays on screen";
    QLabel* second = view.narrationBubbles()[1];
    const int before = top(first);
    scheduler.advance(0.1);
    const int sliding = top(first);
    EXPECT_LT(sliding, before) << "making room, on the spring";
    scheduler.advance(1.0);
    const int after = top(first);
    EXPECT_LT(after, sliding);
    EXPECT_EQ(before - after, second->height() + 6);

    scheduler.advance(3.0 - 1.9); // 3 s: the first expires
    scheduler.advance(0.1);
    ASSERT_TRUE(first->isVisible()) << "it fades out";
    EXPECT_LT(opacityOf(first), 1.0);
    EXPECT_EQ(top(first), after) << "where it was";
    const int secondPlace = top(second);
    scheduler.advance(0.6);
    EXPECT_EQ(view.narrationBubbles(), QList<QLabel*>{second});
    EXPECT_EQ(top(second), secondPlace) << "the stack hangs from its bottom";
}

TEST_F(CapsuleTest, ATurnEndingWhileTheHistoryIsOpenShowsAtOnceWithoutScrolling)
{
    kit.add("Start", "trigger.timer");
    FlowBuilderCapsuleView& view = open();
    user("first");
    view.historyButton()->click();
    view.finishAnimations();
    const int shortPanel = view.historyPanel()->height();
    session.appendTurn(ChatTurn{QUuid::createUuid(), TurnRole::Assistant, "", TurnResult(TurnResult::Reply{"Hi there"})});
    ASSERT_EQ(view.historyBubbles().size(), 2);
    EXPECT_EQ(view.historyBubbles().last()->text(), "Hi there");
    EXPECT_GT(view.historyPanel()->height(), shortPanel) << "the panel grows to hold it";

    for (int i = 0; i < 12; ++i)
        user(QStringLiteral("request %1").arg(i));
    QScrollBar* scroll = view.historyScroll()->verticalScrollBar();
    ASSERT_GT(scroll->maximum(), 0);
    EXPECT_EQ(scroll->value(), 0) << "turns that arrive do not scroll the list";
    failure("", {"A"});
    EXPECT_EQ(view.historyBubbles().size(), 15);
    EXPECT_EQ(view.historyBubbles().last()->text(), "Couldn't build this automatically.\nA");
    EXPECT_EQ(scroll->value(), 0);
}

TEST_F(CapsuleTest, ModelTextStaysPlainInChipsAndTheFailureLineIsNotClipped)
{
    kit.add("Start", "trigger.timer");
    FlowBuilderCapsuleView& view = open();
    session.setPendingQuestion(AskPayload{"Which?", {"Save & close", "<img src=\"file:///tmp/x.png\"> here"}});
    ASSERT_EQ(view.quickReplyButtons().size(), 2);
    QToolButton* ampersand = view.quickReplyButtons()[0];
    EXPECT_TRUE(ampersand->shortcut().isEmpty()) << "an & makes no Alt shortcut";
    EXPECT_FALSE(view.quickReplyButtons()[1]->toolTip().contains("<img")) << "a tooltip never reads model text as markup";
    ai.reply(R"({"action":"reply","message":"ok"})");
    ampersand->click();
    EXPECT_EQ(session.turns().last().text, "Save & close");
    ASSERT_TRUE(finishTurn());

    const QString error = QStringLiteral("The node 'action.sort' is not in the catalogue, and neither are its "
                                         "neighbours; the plan names a folder that does not exist and a trigger "
                                         "that listens to nothing the system can send, so nothing was built.");
    failure("", {error});
    view.finishAnimations();
    QLabel* line = view.failureErrorLabel();
    EXPECT_EQ(line->text(), error) << "shown whole";
    EXPECT_EQ(line->textFormat() == Qt::RichText, false);
    EXPECT_GE(line->height(), line->heightForWidth(line->width())) << "its lines fit: nothing clipped";
    EXPECT_EQ(line->toolTip().contains("catalogue"), true);
}

// The pictures of the builder's states, light and dark.
TEST_F(CapsuleTest, Screens)
{
    const QString dir = screensDir();
    // Saves the builder in each appearance and checks the canvas's ground
    // follows it, with `shown` (the state's own card) drawn where it stands.
    const auto shoot = [&](const QString& name, QWidget* shown) {
        for (const bool dark : {false, true}) {
            host.setPalette(appearance(dark));
            capsule->finishAnimations();
            QCoreApplication::processEvents();
            const QImage picture = host.grab().toImage();
            const QString file = QStringLiteral("builder-%1-%2").arg(name, dark ? "dark" : "light");
            EXPECT_TRUE(picture.save(dir + "/" + file + ".png"));
            screenprobe::expectScreen(picture, dark, file);
            ASSERT_TRUE(shown->isVisible()) << file.toStdString();
            EXPECT_GT(screenprobe::inkPixels(picture, screenprobe::rectOf(picture, host, *shown), 40), 40)
                << file.toStdString();
        }
    };
    open();
    shoot("prompt", capsule->promptCapsule());

    const QUuid trigger = kit.add("Watch Downloads", "trigger.file_changed", {}, false, {120, 120});
    const QUuid move = kit.add("Move File", "action.move", {{"destination", AnyCodable("{{NEEDS_INPUT: folder}}")}}, false, {420, 120});
    const QUuid text = kit.add("Write Text", "action.text", {}, false, {720, 120});
    flow().putConnection({QUuid::createUuid(), trigger, "outlet_output", move, "inlet_input"});
    canvas->sceneSync().syncNodeLayers();
    canvas->sceneSync().syncConnectionLayers();
    user("Sort my downloads");
    session.setPendingQuestion(AskPayload{"Which folder should I **watch**?", {"Downloads", "Desktop", "Somewhere else"}});
    open();
    shoot("question", capsule->questionCard());

    session.setPendingQuestion(std::nullopt);
    failure("1. Add a File Changed trigger on ~/Downloads\n2. Add a Move File node into ~/Sorted\n3. Connect them",
            {"Unknown node type 'action.sort': the catalogue has no node of this type, and no near match was found "
             "among the file actions, so the plan above is what is left to do by hand"});
    open();
    shoot("failure", capsule->failureCard());

    session.setTurns({});
    user("Sort my downloads");
    makeService("llama3.1:8b");
    open();
    build({StagingEvent::NodeAdded{"n1", trigger, "trigger.file_changed", {}},
           StagingEvent::NodeAdded{"n2", move, "action.move", {}}, StagingEvent::NodeAdded{"n3", text, "action.text", {}},
           StagingEvent::ConfigWarning{text, "content", "Check the text"}},
          "Sort downloads", "Watch Downloads and move new files");
    capsule->model().setShowChecklist(false);
    session.appendNarration("Adding a trigger for new downloads\nMoving each file into its folder");
    scheduler.advance(0.8);
    shoot("small-model", capsule->smallModelCard());

    session.setGenerating(true);
    session.setStatusText("Building on the canvas…");
    shoot("working", capsule->statusLine());
    session.setGenerating(false);
    session.setStatusText("");

    capsule->model().setShowHistory(true);
    shoot("history", capsule->historyPanel());
    capsule->model().setShowHistory(false);

    // The checklist is a popup of its own.
    for (const bool dark : {false, true}) {
        capsule->checklist()->setPalette(appearance(dark));
        capsule->model().setShowChecklist(true);
        QCoreApplication::processEvents();
        const QImage picture = capsule->checklist()->grab().toImage();
        const QString file = QStringLiteral("builder-checklist-%1").arg(dark ? "dark" : "light");
        EXPECT_TRUE(picture.save(dir + "/" + file + ".png"));
        // The checklist's rows, one per staged step, are written on it.
        FlowBuilderChecklistView& checklist = *capsule->checklist();
        EXPECT_GT(screenprobe::inkPixels(picture, screenprobe::rectOf(picture, checklist, *checklist.rows()), 40), 100)
            << file.toStdString();
        EXPECT_FALSE(capsule->checklist()->summaryLabel()->text().isEmpty());
        capsule->model().setShowChecklist(false);
    }
}

} // namespace

// Over a canvas narrower than the prompt (a large scale on a small screen)
// the prompt, the bar and the cards shrink to it, keeping a margin on each
// side, and grow back with it; below the minimum they keep the minimum.
TEST_F(CapsuleTest, TheCapsuleNeverReachesPastANarrowCanvas)
{
    const QMargins shadow = GlassCard::shadowMargins();
    const auto body = [&](QWidget* card) { return card->geometry().marginsRemoved(shadow); };
    host.resize(420, 600);
    canvas->setGeometry(host.rect());
    FlowBuilderCapsuleView& view = open();
    ASSERT_EQ(view.width(), 420);
    const QRect inside = view.rect().adjusted(FlowBuilderCapsuleView::kSideMargin, 0, -FlowBuilderCapsuleView::kSideMargin, 0);
    EXPECT_TRUE(inside.contains(body(view.promptCapsule()))) << "the prompt";
    EXPECT_EQ(body(view.promptCapsule()).width(), 420 - 2 * FlowBuilderCapsuleView::kSideMargin);
    for (QToolButton* chip : view.suggestionChips())
        EXPECT_GE(chip->x(), 0) << chip->text().toStdString();

    kit.add("Start", "trigger.timer");
    flow().touch();
    view.finishAnimations();
    EXPECT_TRUE(inside.contains(body(view.bar()))) << "the bar";
    failure("Add a timer", {"The model stopped"});
    view.finishAnimations();
    ASSERT_TRUE(view.failureCard()->isVisible());
    EXPECT_TRUE(inside.contains(view.failureCard()->geometry().marginsRemoved(shadow))) << "a card";
    EXPECT_LE(view.failurePlanScroll()->geometry().right(), view.failureCard()->width());

    host.resize(1000, 600);
    view.setGeometry(host.rect());
    view.finishAnimations();
    EXPECT_EQ(body(view.bar()).width(), FlowBuilderCapsuleView::kColumnWidth) << "room again: its own width";
    EXPECT_EQ(view.failureCard()->width() - shadow.left() - shadow.right(), FlowBuilderCapsuleView::kColumnWidth);
    host.resize(200, 600);
    view.setGeometry(host.rect());
    view.finishAnimations();
    EXPECT_EQ(body(view.bar()).width(), FlowBuilderCapsuleView::kMinimumWidth);
}
