#include "popoverfixture.h"
#include "support/screensdir.h"

#include "ui/common/fnodemark.h"
#include "ui/common/toggleswitch.h"
#include "ui/menubar/menubarflowlist.h"
#include "ui/menubar/menubarflowrow.h"
#include "ui/menubar/menubarwidgets.h"
#include "support/movedelivery.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QPointer>
#include <QWindow>

#include <functional>
#include <random>
#include <utility>

namespace {

const QString kFolder = QStringLiteral("trigger.directory_changed");
const QString kSchedule = QStringLiteral("trigger.schedule");
const QString kLog = QStringLiteral("utility.log");

QStringList menuTexts(QMenu* menu, QStringList* checked = nullptr)
{
    QStringList texts;
    for (QAction* action : menu->actions()) {
        texts << action->text();
        if (checked && !action->icon().isNull())
            *checked << action->text();
    }
    return texts;
}

QStringList sectionIDs(const MenuBarPopoverView& view)
{
    QStringList ids;
    for (const MenuBarFlowSection& section : view.flowList()->sections())
        ids << section.id;
    return ids;
}

TEST(MenuBarRowLogic, StatusCountsAndControl)
{
    using MenuBarRow::Status;
    const struct {
        bool running;
        qint64 failures;
        bool enabled;
        bool paused;
        Status status;
    } statuses[] = {
        {true, 3, true, true, Status::Running},          // running outranks failures
        {false, 1, true, true, Status::NeedsAttention},  // failures outrank the pause
        {false, 1, false, false, Status::NeedsAttention},
        {false, 0, true, true, Status::Paused},
        {false, 0, true, false, Status::Active},
        {false, 0, false, true, Status::Draft},
        {false, 0, false, false, Status::Draft},
    };
    for (const auto& c : statuses)
        EXPECT_EQ(MenuBarRow::rowStatus(c.running, c.failures, c.enabled, c.paused), c.status)
            << MenuBarRow::statusWord(c.status).toStdString();

    EXPECT_EQ(MenuBarRow::counts(10, 3), (MenuBarRow::Counts{7, 3, "7 succeeded \u00B7 3 failed"}));
    EXPECT_EQ(MenuBarRow::counts(4, 0), (MenuBarRow::Counts{4, 0, "4 succeeded \u00B7 0 failed"}));
    EXPECT_EQ(MenuBarRow::counts(2, 5)->succeeded, 0) << "never below zero";
    EXPECT_FALSE(MenuBarRow::counts(0, 0));

    EXPECT_EQ(MenuBarRow::control(true, false), MenuBarRow::Control::OutsideRun);
    EXPECT_EQ(MenuBarRow::control(true, true), MenuBarRow::Control::Stop);
    EXPECT_EQ(MenuBarRow::control(false, false), MenuBarRow::Control::Run);
}

TEST(MenuBarKeepAwake, DetailText)
{
    const struct {
        int holds;
        std::optional<double> remaining;
        QString text;
    } cases[] = {
        {1, 1799.0, "29m 59s"}, {1, 42.5, "42.5s"},   {1, 0.8, "800ms"}, {2, 0.8, "800ms"},
        {2, std::nullopt, "2 holds"}, {1, std::nullopt, ""}, {1, 0.0009, "0ms"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MenuBarPopoverView::keepAwakeDetailText(c.holds, c.remaining), c.text) << c.text.toStdString();
}

class PopoverViewTest : public PopoverFixture {};

TEST_F(PopoverViewTest, LoadsIntoSectionsAndRowsFollowRunsInPlace)
{
    const auto invoices = namedFlow("Invoices", {kFolder, kLog});
    const auto backups = namedFlow("Backups", {kSchedule, kLog});
    const auto draft = namedFlow("Draft idea", {kLog}, false);
    addRun(invoices->id(), ExecutionRunStatus::Failed);
    addRun(invoices->id(), ExecutionRunStatus::Completed);
    addRun(invoices->id(), ExecutionRunStatus::Cancelled);

    MenuBarPopoverView view(std::make_unique<MenuBarPopoverModel>(modelDependencies()), services(), actions(), false);
    EXPECT_EQ(view.listState(), "loading");
    view.load();
    settle();
    EXPECT_EQ(view.listState(), "list");
    EXPECT_EQ(view.summaryText(), "3 flows \u00B7 3 runs total");
    EXPECT_EQ(sectionIDs(view), (QStringList{"folders", "schedules", "other"}));
    EXPECT_EQ(view.flowList()->height(), 6 + 3 * 36 + 3 * 55);

    MenuBarFlowRow* invoiceRow = view.flowList()->row(invoices->id());
    ASSERT_TRUE(invoiceRow);
    EXPECT_EQ(invoiceRow->statusWord(), "Needs attention");
    EXPECT_EQ(invoiceRow->countsText(), "2/1") << "a cancelled run counts as succeeded";
    EXPECT_TRUE(invoiceRow->showsSparkline());
    EXPECT_EQ(view.flowList()->row(draft->id())->statusWord(), "Draft");
    EXPECT_EQ(view.flowList()->row(draft->id())->triggerLabel(), "Manual");
    EXPECT_FALSE(view.flowList()->row(draft->id())->showsSparkline());
    EXPECT_EQ(view.flowList()->row(draft->id())->countsText(), "");

    MenuBarFlowRow* backupRow = view.flowList()->row(backups->id());
    ASSERT_TRUE(backupRow);
    EXPECT_EQ(backupRow->statusWord(), "Active");
    // A run started elsewhere: the flow moves to "Running now", its row is the
    // same widget with new inputs, and the logo pulses.
    const QUuid run = registry.beginRun(backups->id());
    EXPECT_EQ(sectionIDs(view), (QStringList{"running", "folders", "other"}));
    EXPECT_EQ(view.flowList()->row(backups->id()), backupRow);
    EXPECT_EQ(backupRow->statusWord(), "Running");
    EXPECT_EQ(backupRow->runStopButton()->control(), MenuBarRow::Control::OutsideRun);
    EXPECT_EQ(view.summaryText(), "3 flows \u00B7 1 running \u00B7 3 runs total");
    EXPECT_TRUE(view.logo()->pulsing());
    registry.endRun(run);
    EXPECT_EQ(sectionIDs(view), (QStringList{"folders", "schedules", "other"}));
    EXPECT_EQ(backupRow->statusWord(), "Active");
    EXPECT_FALSE(view.logo()->pulsing());
}

// Two-digit times keep their first digit: the column is as wide as the
// longest of them in the font the row draws with.
TEST_F(PopoverViewTest, TwoDigitTimesFitTheirColumn)
{
    const auto flow = namedFlow("Invoices", {kFolder, kLog});
    struct Case {
        double seconds;
        const char* text;
    };
    const Case cases[] = {{10 * 60, "10 min. ago"}, {59 * 60, "59 min. ago"}, {23 * 3600, "23 hr. ago"}};
    const QDateTime changed = store.workflow(flow->id()).value()->updatedAt();
    for (const Case& c : cases) {
        advance(double(clock.now().msecsTo(changed.addSecs(qint64(c.seconds)))) / 1000.0);
        auto view = loadedView();
        MenuBarFlowRow* row = view->flowList()->row(flow->id());
        ASSERT_TRUE(row);
        EXPECT_EQ(row->changedText(), QString::fromUtf8(c.text));
        const QLabel* label = nullptr;
        for (const QLabel* candidate : row->findChildren<QLabel*>())
            if (candidate->text() == row->changedText())
                label = candidate;
        ASSERT_TRUE(label);
        EXPECT_GE(label->contentsRect().width(), label->fontMetrics().horizontalAdvance(label->text()))
            << c.text;
    }
}

TEST_F(PopoverViewTest, PausedFlowsAndTheRowsRunButton)
{
    preferences.setValue(PreferenceKeys::allTriggersDisabled, true);
    const auto flow = namedFlow("Clipboard log", {QStringLiteral("trigger.clipboard"), kLog});
    auto view = loadedView();
    MenuBarFlowRow* row = view->flowList()->row(flow->id());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->statusWord(), "Paused");
    EXPECT_EQ(row->runStopButton()->control(), MenuBarRow::Control::Run);

    blockRuns = true;
    row->runStopButton()->click();
    ASSERT_TRUE(processEventsUntil([&] { return gate.waiting() == 1; }));
    ASSERT_TRUE(processEventsUntil([&] { return row->inputs().isRunning; }));
    EXPECT_EQ(row->runStopButton()->control(), MenuBarRow::Control::Stop);
    EXPECT_EQ(row->runStopButton()->toolTip(), "Stop this flow");
    row->runStopButton()->click();
    ASSERT_TRUE(processEventsUntil([&] { return !coordinator->isManualRunGoing(flow->id()); }));
    // The row hears the registry and the coordinator's manual runs apart.
    ASSERT_TRUE(processEventsUntil([&] { return !row->inputs().isRunning && !row->inputs().isManuallyRunning; }));
    EXPECT_EQ(row->runStopButton()->control(), MenuBarRow::Control::Run);
    EXPECT_EQ(storedRuns(flow->id()).value(0).status, "cancelled");
}

TEST_F(PopoverViewTest, SearchChipsCategoriesAndEmptyStates)
{
    const auto invoices = namedFlow("Invoices", {kFolder, kLog});
    namedFlow("Backups", {kSchedule, QStringLiteral("ai.prompt")}, true, true);
    namedFlow("Sketch", {kLog}, false);
    addRun(invoices->id(), ExecutionRunStatus::Failed);
    auto view = loadedView();
    const auto shown = [&] {
        QStringList names;
        for (const Workflow* flow : view->filteredFlows())
            names << flow->name();
        std::sort(names.begin(), names.end());
        return names;
    };

    EXPECT_TRUE(view->clearSearchButton()->isHidden());
    QTest::keyClicks(view->searchField(), "  ");
    EXPECT_EQ(shown().size(), 3) << "blanks filter nothing";
    EXPECT_FALSE(view->clearSearchButton()->isHidden()) << "from the first character";
    view->setSearchText("  inVOI ");
    EXPECT_EQ(shown(), QStringList{"Invoices"});
    view->clearSearchButton()->click();
    EXPECT_EQ(view->searchText(), "");
    EXPECT_TRUE(view->clearSearchButton()->isHidden());

    StatusChip* attention = view->chip(MenuBarFlowFilter::StatusFilter::NeedsAttention);
    attention->click();
    EXPECT_EQ(shown(), QStringList{"Invoices"});
    view->chip(MenuBarFlowFilter::StatusFilter::Favorites)->click();
    EXPECT_EQ(shown(), QStringList{"Backups"}) << "one chip at a time";
    EXPECT_FALSE(attention->isChecked());
    view->chip(MenuBarFlowFilter::StatusFilter::Favorites)->click();
    EXPECT_EQ(shown().size(), 3) << "a second click returns to every flow";
    view->chip(MenuBarFlowFilter::StatusFilter::Active)->click();
    EXPECT_EQ(shown(), (QStringList{"Backups", "Invoices"}));
    view->chip(MenuBarFlowFilter::StatusFilter::Active)->click();

    view->categoryButton(NodeCategory::Ai)->click();
    EXPECT_EQ(shown(), QStringList{"Backups"});
    EXPECT_EQ(view->categoryButton(NodeCategory::Ai)->toolTip(), "Show flows containing a ai node");
    view->categoryButton(NodeCategory::Trigger)->click();
    EXPECT_EQ(shown(), (QStringList{"Backups", "Invoices"})) << "categories are alternatives";
    view->categoryButton(NodeCategory::Trigger)->click();
    view->categoryButton(NodeCategory::Ai)->click();

    view->setSearchText("nothing like it");
    EXPECT_EQ(view->listState(), "empty");
    EXPECT_EQ(view->emptyTitle(), "No flows match");
    EXPECT_EQ(view->emptyMessage(), "Try a different search or filter.");
    EXPECT_EQ(view->summaryText(), "3 flows \u00B7 1 runs total") << "the header counts every flow";
}

// A flow saved while the popover is open (the editor's save notice) gets
// its row; the rows of the flows listed before are built anew over the new
// list, never over the old one.
TEST_F(PopoverViewTest, AFlowSavedWhileOpenGetsItsRow)
{
    const auto first = namedFlow("First", {kSchedule, kLog});
    auto view = loadedView();
    ASSERT_TRUE(view->flowList()->row(first->id()));
    EXPECT_EQ(view->summaryText(), "1 flow");

    const auto second = namedFlow("Second", {kFolder, kLog});
    NotificationCenter::defaultCenter().post(Notifications::workflowSaved);
    settle();
    EXPECT_EQ(view->model().workflows().size(), 2);
    EXPECT_TRUE(view->flowList()->row(first->id()));
    EXPECT_TRUE(view->flowList()->row(second->id()));
    EXPECT_EQ(view->summaryText(), "2 flows");
}

TEST_F(PopoverViewTest, EmptyStoreAndSectionHeaders)
{
    {
        auto empty = loadedView();
        EXPECT_EQ(empty->listState(), "empty");
        EXPECT_EQ(empty->emptyTitle(), "No flows yet");
        EXPECT_EQ(empty->emptyMessage(), "Create one in Ferrowisps to see it here.");
        EXPECT_EQ(empty->summaryText(), "0 flows");
    }

    namedFlow("A", {kFolder, kLog});
    namedFlow("B", {kFolder, kLog});
    namedFlow("C", {kSchedule, kLog});
    auto view = loadedView();
    CollapsibleHeader* folders = view->flowList()->header("folders");
    ASSERT_TRUE(folders);
    EXPECT_EQ(folders->toolTip(), "Collapse Folder watchers");
    EXPECT_EQ(folders->chevronAngle(), 90);
    const int open = view->flowList()->height();
    folders->click();
    EXPECT_EQ(preferences.stringValue(PreferenceKeys::menuBarToggledSections), "folders");
    folders = view->flowList()->header("folders");
    EXPECT_EQ(folders->toolTip(), "Expand Folder watchers");
    EXPECT_EQ(folders->chevronAngle(), 0);
    EXPECT_EQ(view->flowList()->height(), open - 2 * 55);
    view->toggleSection("schedules");
    EXPECT_EQ(preferences.stringValue(PreferenceKeys::menuBarToggledSections), "folders\nschedules");
    EXPECT_EQ(view->flowList()->height(), 6 + 2 * 36) << "closed sections keep their headers";
}

TEST_F(PopoverViewTest, OnlyTheRowsInViewAreBuilt)
{
    for (int index = 0; index < 60; ++index)
        namedFlow(QStringLiteral("Flow %1").arg(index), {kSchedule, kLog});
    auto view = loadedView();
    EXPECT_EQ(view->flowList()->height(), 620);
    const int built = view->flowList()->builtRowCount();
    EXPECT_GT(built, 5);
    EXPECT_LT(built, 15);
    const QUuid first = view->flowList()->sections().first().workflowIDs.first();
    const QUuid last = view->flowList()->sections().first().workflowIDs.last();
    EXPECT_TRUE(view->flowList()->row(first));
    EXPECT_FALSE(view->flowList()->row(last));
    view->flowList()->verticalScrollBar()->setValue(view->flowList()->verticalScrollBar()->maximum());
    EXPECT_FALSE(view->flowList()->row(first));
    EXPECT_TRUE(view->flowList()->row(last));
    EXPECT_LT(view->flowList()->builtRowCount(), 15);
}

// On a screen lower than the popover, the popover takes the screen's free
// height: its list gives up the rest and scrolls, and the footer is inside.
TEST_F(PopoverViewTest, OnALowScreenTheListScrollsAndTheFooterStaysInside)
{
    for (int index = 0; index < 60; ++index)
        namedFlow(QStringLiteral("Flow %1").arg(index), {kSchedule, kLog});
    auto view = loadedView();
    const int full = view->height();
    ASSERT_GT(full, 700) << "taller than the screen below without a limit";
    ASSERT_EQ(view->flowList()->height(), 620);

    view->setHeightLimit(700);
    EXPECT_EQ(view->height(), 700);
    EXPECT_EQ(view->flowList()->height(), 620 - (full - 700));
    EXPECT_GT(view->flowList()->verticalScrollBar()->maximum(), 0) << "the rest of the list scrolls";
    view->show();
    QCoreApplication::processEvents();
    for (QWidget* button : {static_cast<QWidget*>(view->openButton()), static_cast<QWidget*>(view->settingsButton())}) {
        const QRect inside(button->mapTo(view.get(), QPoint()), button->size());
        EXPECT_TRUE(view->rect().contains(inside)) << button->toolTip().toStdString();
    }
    EXPECT_TRUE(view->grab().save(screensDir() + "/tray-popover-on-a-low-screen.png"));
    // A new list keeps within the limit; a limit the list fits leaves it whole.
    view->toggleSection(view->flowList()->sections().first().id);
    view->toggleSection(view->flowList()->sections().first().id);
    EXPECT_EQ(view->height(), 700);
    view->setHeightLimit(2000);
    EXPECT_EQ(view->height(), full);
    EXPECT_EQ(view->flowList()->height(), 620);
    view->close();
}

TEST_F(PopoverViewTest, AgentControlsFollowAccessAndCallTheRoutine)
{
    auto view = loadedView();
    EXPECT_EQ(view->agentsHeader()->toolTip(), "Show AI agent settings");
    EXPECT_TRUE(view->agentAccessSwitch()->parentWidget()->parentWidget()->isHidden()) << "collapsed by default";
    view->agentsHeader()->click();
    EXPECT_EQ(preferences.stringValue(PreferenceKeys::menuBarToggledSections), "agents");
    EXPECT_EQ(view->agentsHeader()->toolTip(), "Hide AI agent settings");
    EXPECT_FALSE(view->agentAccessSwitch()->isChecked());
    EXPECT_TRUE(view->runInBackgroundRow()->isHidden());
    EXPECT_TRUE(view->providerRows()->isHidden());

    view->agentAccessSwitch()->click();
    EXPECT_EQ(accessCalls, QList<bool>{true}) << "through the access routine";
    EXPECT_TRUE(view->agentAccessSwitch()->isChecked());
    EXPECT_EQ(view->agentAccessSwitch()->toolTip(), "Turn off AI Agent Access");
    EXPECT_FALSE(view->runInBackgroundRow()->isHidden());
    EXPECT_FALSE(view->providerRows()->isHidden());

    view->runInBackgroundSwitch()->click();
    EXPECT_TRUE(preferences.boolValue(PreferenceKeys::mcpLoginItemEnabled));
    view->runInBackgroundSwitch()->click();
    EXPECT_FALSE(preferences.boolValue(PreferenceKeys::mcpLoginItemEnabled));
    // Access turned off elsewhere (the settings) hides the row; a change that
    // still reaches the switch is stored but registers nothing.
    preferences.setValue(PreferenceKeys::mcpAgentRunsEnabled, false);
    EXPECT_TRUE(view->runInBackgroundRow()->isHidden());
    view->runInBackgroundSwitch()->click();
    EXPECT_TRUE(preferences.boolValue(PreferenceKeys::mcpLoginItemEnabled));
    EXPECT_EQ(loginItemCalls, (QList<bool>{true, false, false}));
}

TEST_F(PopoverViewTest, ProviderAndModelPills)
{
    preferences.setValue(PreferenceKeys::menuBarToggledSections, "agents");
    preferences.setValue(PreferenceKeys::mcpAgentRunsEnabled, true);
    {
        auto none = loadedView();
        EXPECT_EQ(none->providerPill()->pillText(), "None");
        EXPECT_FALSE(none->providerPill()->isEnabled());
        EXPECT_EQ(none->modelPill()->pillText(), "\u2014");
        EXPECT_FALSE(none->modelPill()->isEnabled());
    }

    AIProviderConfig local{QUuid::createUuid(), "Local models", AIProviderType::ollama, "http://127.0.0.1:11434"};
    local.defaultModel = "phi";
    AIProviderConfig remote{QUuid::createUuid(),
                            "A provider with a remarkably long name that no pill can hold at all", AIProviderType::openAI,
                            "https://api.example.invalid"};
    providers->addProvider(local);
    providers->addProvider(remote);
    modelsByProvider.insert(local.name, {"llama3", "mistral"});
    modelsByProvider.insert(remote.name, {"gpt-x"});

    auto view = loadedView();
    EXPECT_EQ(view->providerPill()->pillText(), "Local models") << "the first provider counts as the default";
    EXPECT_EQ(view->availableModels(), (QStringList{"llama3", "mistral"}));
    EXPECT_EQ(view->modelPill()->pillText(), "phi");
    QStringList checked;
    view->fillProviderMenu();
    EXPECT_EQ(menuTexts(view->providerPill()->menu(), &checked).size(), 2);
    EXPECT_EQ(checked, QStringList{"Local models"});
    checked.clear();
    view->fillModelMenu();
    EXPECT_EQ(menuTexts(view->modelPill()->menu(), &checked), (QStringList{"llama3", "mistral"}));
    EXPECT_TRUE(checked.isEmpty()) << "the stored model is not listed";

    view->model().selectModel("mistral");
    EXPECT_EQ(view->modelPill()->pillText(), "mistral");
    EXPECT_EQ(view->availableModels(), (QStringList{"llama3", "mistral"})) << "the list stays";

    view->providerPill()->menu()->actions().at(1)->trigger();
    settle();
    EXPECT_EQ(view->availableModels(), QStringList{"gpt-x"});
    EXPECT_EQ(menuTexts(view->modelPill()->menu()), QStringList{"gpt-x"}) << "the model menu follows the list";
    EXPECT_EQ(view->modelPill()->pillText(), "\u2014");
    view->adjustSize();
    EXPECT_LE(view->providerPill()->width(), 230);
    EXPECT_TRUE(view->providerPill()->shownText().contains(u'\u2026')) << "cut in the middle";
    EXPECT_TRUE(view->providerPill()->shownText().startsWith("A "));
    EXPECT_TRUE(view->providerPill()->shownText().endsWith("all"));

    // A fetch that answers after the popup closed touches nothing.
    view->providerPill()->menu()->actions().at(0)->trigger();
    view.reset();
    settle();
}

TEST_F(PopoverViewTest, WebhookControls)
{
    auto view = loadedView();
    EXPECT_TRUE(view->webhookSwitch()->parentWidget()->parentWidget()->isHidden());
    EXPECT_EQ(view->webhooksHeader()->toolTip(), "Show webhook settings");
    view->webhooksHeader()->click();
    EXPECT_EQ(view->webhooksHeader()->toolTip(), "Hide webhook settings");
    EXPECT_TRUE(view->webhookSwitch()->isChecked()) << "a missing value counts as on";
    EXPECT_EQ(view->acceptFromPill()->pillText(), "This Computer Only");
    QStringList checked;
    view->fillAcceptFromMenu();
    EXPECT_EQ(menuTexts(view->acceptFromPill()->menu(), &checked),
              (QStringList{"This Computer Only", "Local Network"}));
    EXPECT_EQ(checked, QStringList{"This Computer Only"});
    view->acceptFromPill()->menu()->actions().at(1)->trigger();
    EXPECT_EQ(preferences.stringValue(PreferenceKeys::webhookBinding), "lan");
    EXPECT_EQ(view->acceptFromPill()->pillText(), "Local Network");

    preferences.setValue(PreferenceKeys::webhookBinding, "tailnet");
    EXPECT_EQ(view->acceptFromPill()->pillText(), "This Computer Only");
    checked.clear();
    view->fillAcceptFromMenu();
    menuTexts(view->acceptFromPill()->menu(), &checked);
    EXPECT_TRUE(checked.isEmpty()) << "a foreign binding marks neither";

    EXPECT_EQ(view->portLabel()->text(), "9274");
    preferences.setValue(PreferenceKeys::webhookPort, 8080);
    EXPECT_EQ(view->portLabel()->text(), "8080") << "follows the settings";
    preferences.setValue(PreferenceKeys::webhookPort, 70000);
    EXPECT_EQ(view->portLabel()->text(), "9274") << "the port triggers will really use";

    view->webhookSwitch()->click();
    EXPECT_FALSE(preferences.boolValue(PreferenceKeys::webhookEnabled, true));
    EXPECT_TRUE(view->acceptFromRow()->isHidden());
    EXPECT_TRUE(view->portRow()->isHidden());
    EXPECT_FALSE(view->webhookSwitch()->parentWidget()->parentWidget()->isHidden()) << "still expanded";
}

TEST_F(PopoverViewTest, KeepAwakeRowCountsDownAndLetsTheComputerSleep)
{
    auto view = loadedView();
    EXPECT_TRUE(view->keepAwakeRow()->isHidden());
    const QUuid hold = QUuid::createUuid();
    ASSERT_TRUE(keepAwake->acquire(hold, "systemOnly", 30));
    EXPECT_FALSE(view->keepAwakeRow()->isHidden()) << "on the change notification";
    EXPECT_EQ(view->keepAwakeDetail()->text(), "30m 0s");
    advance(1);
    EXPECT_EQ(view->keepAwakeDetail()->text(), "29m 59s");
    advance(1);
    EXPECT_EQ(view->keepAwakeDetail()->text(), "29m 58s");

    ASSERT_TRUE(keepAwake->acquire(QUuid::createUuid(), "systemOnly", 0));
    EXPECT_EQ(view->keepAwakeDetail()->text(), "29m 58s") << "the deadline, not the count";
    keepAwake->release(hold);
    EXPECT_EQ(view->keepAwakeDetail()->text(), "");
    ASSERT_TRUE(keepAwake->acquire(QUuid::createUuid(), "systemOnly", 0));
    EXPECT_EQ(view->keepAwakeDetail()->text(), "2 holds");

    EXPECT_TRUE(view->keepAwakeSwitch()->isChecked());
    EXPECT_EQ(view->keepAwakeSwitch()->toolTip(), "Let the computer sleep now");
    view->keepAwakeSwitch()->click();
    EXPECT_EQ(keepAwake->holdCount(), 0);
    EXPECT_TRUE(view->keepAwakeRow()->isHidden());
}

TEST_F(PopoverViewTest, DisarmAndResumeArmOnlyTheFlowsLoaded)
{
    const auto armed = namedFlow("Armed", {kSchedule, kLog});
    const auto off = namedFlow("Off", {kSchedule, kLog}, false);
    coordinator->arm(armed);
    ASSERT_EQ(liveTriggers, 1);
    auto view = loadedView();
    MenuBarControlButton* button = view->triggerSwitch();
    EXPECT_EQ(button->text(), "Disarm Triggers");
    EXPECT_EQ(button->toolTip(), "Stop all triggers");
    EXPECT_FALSE(button->emphasized());

    button->click();
    EXPECT_EQ(liveTriggers, 0);
    EXPECT_TRUE(coordinator->armedWorkflowIDs().isEmpty());
    EXPECT_TRUE(preferences.boolValue(PreferenceKeys::allTriggersDisabled));
    EXPECT_EQ(button->text(), "Resume");
    EXPECT_EQ(button->systemImage(), "bolt.fill");
    EXPECT_EQ(button->toolTip(), "Resume all triggers");
    EXPECT_TRUE(button->emphasized());
    EXPECT_EQ(view->flowList()->row(armed->id())->statusWord(), "Active") << "rows keep the pause read at opening";

    // Enabled after the popup opened: not among the flows it arms.
    const auto later = namedFlow("Later", {kSchedule, kLog});
    QStringList order;
    QObject::connect(&preferences, &Preferences::changed, &preferences, [&](const QString& key) {
        if (key == PreferenceKeys::allTriggersDisabled)
            order << QStringLiteral("pause %1").arg(preferences.boolValue(key));
    });
    QObject::connect(coordinator.get(), &TriggerCoordinator::armedWorkflowIDsChanged, &preferences,
                     [&] { order << "armed"; });
    button->click();
    ASSERT_FALSE(order.isEmpty());
    EXPECT_EQ(order.first(), "pause 0") << "cleared before arming";
    EXPECT_EQ(coordinator->armedWorkflowIDs(), QSet<QUuid>{armed->id()});
    EXPECT_FALSE(coordinator->armedWorkflowIDs().contains(later->id()));
    EXPECT_FALSE(coordinator->armedWorkflowIDs().contains(off->id()));
    EXPECT_EQ(button->text(), "Disarm Triggers");
}

TEST_F(PopoverViewTest, FooterButtonsAndCtrlComma)
{
    auto view = loadedView();
    EXPECT_TRUE(view->openButton()->emphasized());
    EXPECT_EQ(view->openButton()->toolTip(), "Open");
    EXPECT_TRUE(view->openButton()->shortcut().isEmpty());
    EXPECT_EQ(view->settingsButton()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    view->openButton()->click();
    EXPECT_EQ(commands, QStringList{"open"});

    view->show();
    QTest::keyClick(view.get(), Qt::Key_Comma, Qt::ControlModifier);
    EXPECT_EQ(commands, (QStringList{"open", "settings"}));

    // Hovering raises the fill and shows the tinted outline.
    MenuBarControlButton* settings = view->settingsButton();
    EXPECT_DOUBLE_EQ(settings->fillOpacity(), 0.05);
    EXPECT_DOUBLE_EQ(view->openButton()->fillOpacity(), 0.09);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(settings, &enter);
    EXPECT_TRUE(settings->isHovering());
    EXPECT_DOUBLE_EQ(settings->fillOpacity(), 0.14);
    view->close();
}

}  // namespace

namespace {

// The popover's model alone, over the fixture's stores and coordinator: what
// the view's buttons and switches forward to it.
class PopoverModelWork : public PopoverFixture {
protected:
    std::unique_ptr<MenuBarPopoverModel> loadedModel()
    {
        auto model = std::make_unique<MenuBarPopoverModel>(modelDependencies());
        model->load();
        settle();
        return model;
    }
};

TEST_F(PopoverModelWork, RunsByHandAndArmsOnlyTheEnabledFlowsItLoaded)
{
    const auto on = namedFlow("On", {QStringLiteral("trigger.schedule"), kLog});
    const auto off = namedFlow("Off", {QStringLiteral("trigger.schedule"), kLog}, false);
    auto model = loadedModel();
    ASSERT_EQ(model->workflows().size(), 2);

    int runSignals = 0;
    QObject::connect(model.get(), &MenuBarPopoverModel::manualRunsChanged, [&] { ++runSignals; });
    blockRuns = true;
    model->runManually(on->id());
    EXPECT_EQ(runSignals, 1) << "at once";
    ASSERT_TRUE(processEventsUntil([&] { return gate.waiting() == 1; }));
    EXPECT_TRUE(model->isManualRunGoing(on->id()));
    model->runManually(on->id());  // the coordinator stops the run started here
    ASSERT_TRUE(processEventsUntil([&] { return runSignals == 4; }));
    EXPECT_FALSE(model->isManualRunGoing(on->id()));

    model->toggleAllTriggers();
    EXPECT_TRUE(preferences.boolValue(PreferenceKeys::allTriggersDisabled));
    EXPECT_TRUE(coordinator->armedWorkflowIDs().isEmpty());
    const auto later = namedFlow("Later", {QStringLiteral("trigger.schedule"), kLog});
    model->toggleAllTriggers();
    EXPECT_FALSE(preferences.boolValue(PreferenceKeys::allTriggersDisabled));
    EXPECT_EQ(coordinator->armedWorkflowIDs(), QSet<QUuid>{on->id()}) << "not " << off->name().toStdString()
                                                                      << ", not one stored since";
}

TEST_F(PopoverModelWork, QuickControlsWriteTheirPreferencesAndAskTheirRoutines)
{
    auto model = loadedModel();
    model->toggleSection(QStringLiteral("agents"));
    EXPECT_EQ(preferences.stringValue(PreferenceKeys::menuBarToggledSections), "agents");
    model->setWebhookEnabled(false);
    EXPECT_FALSE(preferences.boolValue(PreferenceKeys::webhookEnabled, true));
    model->setWebhookBinding(QStringLiteral("lan"));
    EXPECT_EQ(preferences.stringValue(PreferenceKeys::webhookBinding), "lan");

    // The login item follows only while agent access is on.
    model->setLoginItemEnabled(true);
    model->setAgentAccess(true);
    model->setLoginItemEnabled(true);
    EXPECT_EQ(accessCalls, QList<bool>{true});
    EXPECT_EQ(loginItemCalls, (QList<bool>{false, true}));
    EXPECT_TRUE(preferences.boolValue(PreferenceKeys::mcpLoginItemEnabled));

    ASSERT_TRUE(keepAwake->acquire(QUuid::createUuid(), QStringLiteral("test"), 5.0));
    ASSERT_EQ(keepAwake->holdCount(), 1);
    model->letComputerSleep();
    EXPECT_EQ(keepAwake->holdCount(), 0);
}

}  // namespace

// The pointer leaving a row while that leave closes the row's section (the
// list refreshes inside the walk Qt makes over the widgets a move leaves).
// Qt still sends the leave to the row's parents and reads the row once its
// handler returns: the row is out of the list at once and freed only after
// the move. Under AddressSanitizer the old code reads the freed row here.
TEST_F(PopoverViewTest, ARowDroppedInsideItsLeaveIsFreedOnlyAfterTheMove)
{
    const auto invoices = namedFlow("Invoices", {kFolder, kLog});
    namedFlow("Backups", {kSchedule, kLog});
    auto view = loadedView();
    view->show();
    QCoreApplication::processEvents();
    QWindow* window = view->windowHandle();
    ASSERT_TRUE(window);
    MenuBarFlowList* list = view->flowList();
    QPointer<MenuBarFlowRow> row = list->row(invoices->id());
    ASSERT_TRUE(row);
    const auto centreOf = [&](QWidget* widget) { return widget->mapTo(view.get(), widget->rect().center()); };
    const QPoint away = centreOf(view->settingsButton());

    MoveDelivery move;
    window->installEventFilter(&move);
    QEnterEvent enter(centreOf(row), centreOf(row), view->mapToGlobal(QPointF(centreOf(row))));
    QCoreApplication::sendEvent(window, &enter);
    QTest::mouseMove(window, centreOf(row));
    ASSERT_TRUE(row->underMouse());

    struct CloseOnLeave : QObject {
        MenuBarPopoverView* view = nullptr;
        QString section;
        bool done = false;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Leave && !std::exchange(done, true))
                view->toggleSection(section);
            return false;
        }
    } close;
    close.view = view.get();
    close.section = list->sections().first().id;
    ASSERT_TRUE(list->sections().first().workflowIDs.contains(invoices->id()));
    row->installEventFilter(&close);
    bool freedDuringMove = false;
    QObject::connect(row.data(), &QObject::destroyed, [&] { freedDuringMove = freedDuringMove || move.delivering; });
    QTest::mouseMove(window, away);

    EXPECT_FALSE(list->row(invoices->id())) << "the row left the list at once";
    EXPECT_FALSE(freedDuringMove) << "a row the move was leaving was freed while Qt delivered it";
    // Freed on the next turn (QTest's move may already have run it).
    if (row)
        EXPECT_FALSE(row->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(row.isNull()) << "and freed once it is over";
    view->close();
}

// Whatever the pointer does and whatever the list does meanwhile (sections
// closing inside a row's leave, runs starting and ending), no row or header
// is freed while Qt delivers a move to it, and once the turn is over the
// list's viewport holds exactly the rows the list keeps. Seeded: set
// FERROWISPS_SEED to replay a failure.
TEST_F(PopoverViewTest, NoRowIsFreedUnderAMoveWhateverTheListDoes)
{
    const uint seed = qEnvironmentVariableIsSet("FERROWISPS_SEED") ? qEnvironmentVariableIntValue("FERROWISPS_SEED")
                                                                     : 20261218u;
    SCOPED_TRACE(testing::Message() << "FERROWISPS_SEED=" << seed);
    std::mt19937 random(seed);
    QList<std::shared_ptr<Workflow>> flows;
    for (int i = 0; i < 6; ++i)
        flows << namedFlow(QStringLiteral("Flow %1").arg(i), {i % 2 ? kSchedule : kFolder, kLog});
    auto view = loadedView();
    view->show();
    QCoreApplication::processEvents();
    QWindow* window = view->windowHandle();
    ASSERT_TRUE(window);
    MenuBarFlowList* list = view->flowList();

    MoveDelivery move;
    window->installEventFilter(&move);
    QList<QUuid> running;
    // A leave of a row changes the list there and then, as a refresh
    // arriving inside it would.
    struct ChangeOnLeave : QObject {
        std::function<void()> change;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Leave && qobject_cast<MenuBarFlowRow*>(watched))
                change();
            return false;
        }
    } onLeave;
    const auto changeList = [&] {
        const int what = int(random() % 3);
        if (what == 0 && !list->sections().isEmpty()) {
            view->toggleSection(list->sections().at(qsizetype(random() % list->sections().size())).id);
        } else if (what == 1) {
            running << registry.beginRun(flows.at(qsizetype(random() % flows.size()))->id());
        } else if (!running.isEmpty()) {
            registry.endRun(running.takeAt(qsizetype(random() % running.size())));
        }
    };
    onLeave.change = changeList;
    bool freedDuringMove = false;
    QSet<QObject*> watched;
    const auto watchRows = [&] {
        for (QWidget* widget : list->viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (watched.contains(widget))
                continue;
            watched.insert(widget);
            widget->installEventFilter(&onLeave);
            // Through `move`: the watch ends with this test's state, before
            // the view (made first) frees its rows.
            QObject::connect(widget, &QObject::destroyed, &move, [&, widget] {
                freedDuringMove = freedDuringMove || move.delivering;
                watched.remove(widget);
            });
        }
    };

    QPoint pointer(view->width() / 2, 4);
    QEnterEvent enter(pointer, pointer, view->mapToGlobal(QPointF(pointer)));
    QCoreApplication::sendEvent(window, &enter);
    for (int step = 0; step < 150; ++step) {
        watchRows();
        const int what = int(random() % 4);
        if (what < 3) {
            // Somewhere over the list, or out of it.
            const QRect area(list->mapTo(view.get(), QPoint()), list->size());
            pointer = what == 2 ? QPoint(view->width() / 2, 4)
                                : QPoint(area.left() + int(random() % uint(area.width())),
                                         area.top() + int(random() % uint(area.height())));
            QTest::mouseMove(window, pointer);
        } else {
            changeList();
        }
        ASSERT_FALSE(freedDuringMove) << "step " << step << ": a widget was freed while a move was delivered to it";
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        int rows = 0;
        for (QWidget* widget : list->viewport()->findChildren<MenuBarFlowRow*>(QString(), Qt::FindDirectChildrenOnly))
            rows += widget->isHidden() ? 0 : 1;
        ASSERT_EQ(rows, list->builtRowCount()) << "step " << step << ": the rows shown are the rows kept";
        ASSERT_EQ(list->viewport()->findChildren<MenuBarFlowRow*>(QString(), Qt::FindDirectChildrenOnly).size(),
                  list->builtRowCount())
            << "step " << step << ": a row that went was freed once its turn was over";
    }
    for (const QUuid& run : std::as_const(running))
        registry.endRun(run);
    view->close();
}
