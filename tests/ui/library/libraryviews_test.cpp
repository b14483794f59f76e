#include "ui/library/clustergridview.h"
#include "ui/library/flowcardview.h"
#include "ui/library/flowdragdata.h"
#include "ui/library/flowtableview.h"
#include "ui/library/flowtypes.h"
#include "ui/library/homeemptystateview.h"
#include "ui/library/homeview.h"
#include "ui/library/homeviewmodel.h"
#include "ui/library/layouthold.h"
#include "ui/library/legendview.h"
#include "ui/library/libraryactions.h"
#include "ui/library/librarysheets.h"
#include "ui/library/librarystoreworker.h"

#include "catalog/builtinnodetypes.h"
#include "catalog/nodetypeids.h"
#include "catalog/nodetyperegistry.h"
#include "engine/runregistry.h"
#include "model/flowfolder.h"
#include "model/nodeexecutionstatus.h"
#include "model/uuidtext.h"
#include "model/workflow.h"
#include "platform/notificationcenter.h"
#include "store/databasemanager.h"
#include "store/executionstore.h"
#include "store/workflowexporter.h"
#include "store/workflowsharer.h"
#include "store/workflowstore.h"
#include "ui/common/approuter.h"
#include "ui/common/keyboardfocusring.h"
#include "ui/common/onboardingmanager.h"
#include "ui/common/toggleswitch.h"

#include "libraryfixture.h"
#include "support/fakeportal.h"
#include "support/screensdir.h"
#include "support/manualtimeoutscheduler.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QFontMetrics>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegion>
#include <QEnterEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

namespace {

struct ViewFixture : LibraryWindowFixture {
    void post(const QVariantMap& userInfo, const QString& name)
    {
        NotificationCenter::defaultCenter().post(name, nullptr, userInfo);
        settle();
    }
    // Flows from outside, handed over as the desktop and the editor hand
    // them.
    void hand(const QList<WorkflowSnapshot>& flows)
    {
        imports.hand(flows);
        settle();
    }
    std::unique_ptr<HomeView> makeView()
    {
        auto view = std::make_unique<HomeView>(env, types, router, nullptr);
        view->resize(1100, 800);
        view->presentAlert = [this](const QString& title, const QString& text, std::function<void()> closed) {
            alerts << title + ": " + text;
            closeAlert = std::move(closed);
        };
        return view;
    }
    // `count` switched-on schedule flows, "Flow 0" on, stored and loaded;
    // their ids in that order.
    QList<QUuid> loadScheduleFlows(int count)
    {
        QList<QUuid> ids;
        for (int i = 0; i < count; ++i)
            ids << stored(QStringLiteral("Flow %1").arg(i), NodeTypeID::triggerSchedule, true).id;
        load();
        return ids;
    }
    // Six switched-on webhook flows, grouped by folder, shown with their
    // first paints delivered; `ids` gets them in their order.
    std::unique_ptr<HomeView> showSixFlowsByFolder(QList<QUuid>& ids);
    QStringList alerts;
    std::function<void()> closeAlert;
};

TEST_F(ViewFixture, TheContentFollowsTheLibrary)
{
    auto view = makeView();
    EXPECT_EQ(view->content(), HomeView::Content::Empty);
    model.lists().setSearchText(QStringLiteral("zzz"));
    model.lists().setViewMode(LibraryLists::ViewMode::Table);
    view->refreshNow();
    EXPECT_EQ(view->content(), HomeView::Content::Empty) << "an empty library shows its first-run screen";
    EXPECT_EQ(view->statisticsText(), "0 flows \u00B7 0 watching \u00B7 0 runs total");

    const WorkflowSnapshot report = stored("Report", NodeTypeID::triggerSchedule, true);
    stored("Draft");
    load();
    view->refreshNow();
    EXPECT_EQ(view->content(), HomeView::Content::NoMatch);
    EXPECT_EQ(view->noMatchLabel()->text(), "No flows matching \"zzz\"");
    model.lists().setSearchText(QStringLiteral(" \t "));
    view->refreshNow();
    EXPECT_EQ(view->content(), HomeView::Content::Table) << "blanks are no search";
    model.lists().setLibraryFilter(LibraryLists::LibraryFilter::NeedsAttention);
    view->refreshNow();
    EXPECT_EQ(view->content(), HomeView::Content::EmptyFilter);
    view->clearFilters();
    model.lists().setViewMode(LibraryLists::ViewMode::Card);
    view->refreshNow();
    EXPECT_EQ(view->content(), HomeView::Content::Cards);
    EXPECT_TRUE(view->sortButton()->isVisibleTo(view.get()));
    EXPECT_EQ(view->statisticsText(), "2 flows \u00B7 1 watching \u00B7 0 runs total");
    // Switched on but unable to watch (its webhook's port is another
    // program's): not counted, and the line follows the change.
    arming.waiting.insert(report.id);
    emit model.watchingChanged();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(view->statisticsLabel()->text(), "2 flows \u00B7 0 watching \u00B7 0 runs total");
    arming.waiting.clear();
    emit model.watchingChanged();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(view->statisticsLabel()->text(), "2 flows \u00B7 1 watching \u00B7 0 runs total");
    // The master switch off: nothing listens, whatever each flow says.
    model.toggleAllTriggers();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(view->statisticsLabel()->text(), "2 flows \u00B7 0 watching \u00B7 0 runs total");
    model.toggleAllTriggers();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(view->statisticsLabel()->text(), "2 flows \u00B7 1 watching \u00B7 0 runs total");

    // A failed load says why instead of offering the first flow.
    {
        auto session = database.session();
        ASSERT_TRUE(session->execute(QStringLiteral("ALTER TABLE workflows RENAME TO gone")));
    }
    HomeViewModel broken(dependencies(arming));
    LibraryEnvironment brokenEnv{broken, motion, uiClock, handoff, reads, NotificationCenter::defaultCenter(), imports};
    HomeView failed(brokenEnv, types, router, nullptr);
    broken.load();
    settleLibrary(broken);
    failed.refreshNow();
    EXPECT_EQ(failed.content(), HomeView::Content::LoadFailed);
}

TEST_F(ViewFixture, HeaderControlsAndCtrlF)
{
    stored("One", NodeTypeID::triggerSchedule, true);
    load();
    auto view = makeView();
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    settle();
    view->refreshNow();

    EXPECT_TRUE(view->masterSwitch()->isChecked());
    view->masterSwitch()->click();
    EXPECT_TRUE(model.allTriggersDisabled());
    EXPECT_FALSE(view->masterSwitch()->isChecked());
    view->masterSwitch()->click();
    EXPECT_FALSE(model.allTriggersDisabled());

    view->table()->setFocus();
    QTest::keyClick(view.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(view->searchField()->hasFocus());
    QTest::keyClicks(view->searchField(), "on");
    EXPECT_EQ(model.lists().searchText(), "on");

    // Picking a category in the legend filters through the model.
    view->legend()->chip(NodeCategory::Action)->click();
    EXPECT_EQ(model.lists().categoryFilters(), QSet<NodeCategory>{NodeCategory::Action});
    view->refreshNow();
    EXPECT_TRUE(view->legend()->chip(NodeCategory::Action)->isChecked());
    EXPECT_EQ(view->legend()->chip(NodeCategory::Ai), nullptr) << "six chips, no AI";
}

TEST_F(ViewFixture, HandedFlowsAndTheSheet)
{
    load();
    auto view = makeView();
    const auto flow = [this](const QString& name, int nodes = 0) {
        Workflow made = makeFlow(name);
        for (int i = 0; i < nodes; ++i)
            made.addNode(NodeTypeID::actionCopyToClipboard, QPointF(i * 100, 0));
        return made.snapshot();
    };
    hand({});
    EXPECT_EQ(view->importSheet(), nullptr) << "no flows, no sheet";

    hand({flow("Single", 1)});
    ASSERT_NE(view->importSheet(), nullptr);
    EXPECT_EQ(view->importSheet()->nameLabel()->text(), "\"Single\"");
    EXPECT_EQ(view->importSheet()->countLabel()->text(), "1 node");
    EXPECT_EQ(ImportConfirmationSheet::nodeCountText(0), "0 nodes");
    EXPECT_EQ(ImportConfirmationSheet::nodeCountText(2), "2 nodes");
    QTest::keyClick(view->importSheet(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(view->importSheet(), nullptr);
    EXPECT_EQ(model.workflowCount(), 0) << "cancelled";

    hand({flow("Kept", 2)});
    ASSERT_NE(view->importSheet(), nullptr);
    QTest::keyClick(view->importSheet(), Qt::Key_Return);
    settle();
    EXPECT_EQ(model.workflowCount(), 1);
    ASSERT_NE(router.selectedWorkflow(), nullptr);
    EXPECT_EQ(router.selectedWorkflow()->name(), "Kept");

    // Three at once: no question, the bundle's last flow on top.
    hand({flow("A"), flow("B"), flow("C")});
    EXPECT_EQ(view->importSheet(), nullptr);
    QStringList names;
    for (Workflow* added : model.workflows())
        names << added->name();
    EXPECT_EQ(names, (QStringList{"C", "B", "A", "Kept"}));
    load();
    EXPECT_EQ(model.workflowCount(), 4) << "all stored";
}

// Files opened together hand their flows one after another: each is asked
// about in turn, none replaces the question before it, and only the last
// answered opens.
TEST_F(ViewFixture, FlowsHandedWhileTheSheetIsOpenAreAskedAboutInTurn)
{
    load();
    auto view = makeView();
    for (const char* name : {"First", "Second", "Third"})
        hand({makeFlow(QString::fromLatin1(name)).snapshot()});
    const auto askedAbout = [&] { return view->importSheet() ? view->importSheet()->nameLabel()->text() : QString(); };

    EXPECT_EQ(askedAbout(), "\"First\"");
    QTest::keyClick(view->importSheet(), Qt::Key_Return);
    settle();
    EXPECT_EQ(askedAbout(), "\"Second\"");
    EXPECT_EQ(router.selectedWorkflow(), nullptr) << "no flow opens over a waiting question";
    QTest::keyClick(view->importSheet(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(askedAbout(), "\"Third\"");
    QTest::keyClick(view->importSheet(), Qt::Key_Return);
    settle();
    EXPECT_EQ(view->importSheet(), nullptr);
    ASSERT_NE(router.selectedWorkflow(), nullptr);
    EXPECT_EQ(router.selectedWorkflow()->name(), "Third");
    QStringList names;
    for (Workflow* added : model.workflows())
        names << added->name();
    names.sort();
    EXPECT_EQ(names, (QStringList{"First", "Third"}));
}

TEST_F(ViewFixture, TheImportSheetShowsALongNameOnOneShortenedLine)
{
    // One unbroken name and one of many words: neither may widen or heighten
    // the sheet; each is shortened at its end, quote first, in plain text.
    QString words;
    while (words.size() < 5000)
        words += QStringLiteral("Quarterly <b>report</b> & ");
    for (const QString& name : {QString(5000, u'W'), words.left(5000)}) {
        Workflow flow = makeFlow(name);
        ImportConfirmationSheet sheet(flow, {}, {});
        sheet.show();
        settle();
        QLabel* shown = sheet.nameLabel();
        EXPECT_LE(sheet.width(), ImportConfirmationSheet::kWidth);
        EXPECT_LT(sheet.height(), 400);
        EXPECT_LE(shown->height(), 2 * shown->fontMetrics().height()) << "one line";
        EXPECT_TRUE(shown->text().startsWith(QStringLiteral("\"") + name.left(3)));
        EXPECT_TRUE(shown->text().endsWith(QChar(0x2026))) << shown->text().right(20).toStdString();
        EXPECT_LE(shown->fontMetrics().horizontalAdvance(shown->text()), shown->contentsRect().width())
            << "the shortened text fits, so nothing is cut at its edges";
        EXPECT_EQ(shown->textFormat(), Qt::PlainText);
        EXPECT_TRUE(shown->toolTip().contains(name.right(20).toHtmlEscaped())) << "the whole name on hover";
    }
    Workflow flow = makeFlow(QStringLiteral("Invoices <i>2026</i>"));
    ImportConfirmationSheet sheet(flow, {}, {});
    sheet.show();
    settle();
    EXPECT_EQ(sheet.nameLabel()->text(), QStringLiteral("\"Invoices <i>2026</i>\"")) << "a short name is whole";
    EXPECT_TRUE(sheet.nameLabel()->toolTip().isEmpty());
}

TEST_F(ViewFixture, ADroppedFileIsReadOnAWorkerAndConfirmed)
{
    load();
    auto view = makeView();
    Workflow flow = makeFlow(QStringLiteral("From disk"));
    const QString folder = dir.filePath("drop");
    ASSERT_TRUE(QDir().mkpath(folder));
    const auto path = WorkflowSharer::writeFile(flow.snapshot(), folder);
    ASSERT_TRUE(path);
    view->importDroppedFile(*path);
    ASSERT_TRUE(waitUntil([&] { return view->importSheet() != nullptr; }));
    EXPECT_EQ(view->importSheet()->nameLabel()->text(), "\"From disk\"");

    // Unreadable or foreign files change nothing.
    QFile junk(folder + "/junk.ferrowisp");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a flow");
    junk.close();
    view->importSheet()->cancelButton()->click();
    settle();
    view->importDroppedFile(junk.fileName());
    reads.waitForIdle();
    settle();
    EXPECT_EQ(view->importSheet(), nullptr);
    EXPECT_EQ(model.workflowCount(), 0);
}

// A dropped file asks the questions every import asks, in the same order: a
// file of more than five flows first, then risky nodes; the flows it brings
// are stored together.
TEST_F(ViewFixture, ADroppedFileAsksTheQuestionsOfEveryImport)
{
    load();
    auto view = makeView();
    view->show();
    QStringList asked;
    bool agree = false;
    view->importQuestions = {
        [&](const QString& file, qsizetype count) {
            asked << QStringLiteral("many %1 %2").arg(file).arg(count);
            return agree;
        },
        [&](const QString& file, const QStringList& lines) {
            asked << QStringLiteral("risky %1 %2").arg(file).arg(lines.size());
            return agree;
        },
    };
    const auto bundle = [&](const QString& name, int count, const QString& type = {}) {
        QByteArray flows;
        for (int i = 0; i < count; ++i) {
            Workflow flow = makeFlow(QStringLiteral("F%1").arg(i));
            if (!type.isEmpty())
                flow.addNode(type, QPointF(0, 0));
            flows += (i ? "," : "") + WorkflowExporter(types).exportData(flow).value();
        }
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\"kind\":\"ferrowisps.bundle\",\"version\":1,\"flows\":[" + flows + "]}");
        return file.fileName();
    };
    const auto drop = [&](const QString& path) {
        view->importDroppedFile(path);
        reads.waitForIdle();
        QCoreApplication::processEvents();  // the read's result, on the main-thread queue
        settle();  // the questions, and the flows handed to the store worker
        settle();  // stored and listed
    };
    drop(bundle("six.ferrowisp", 6, NodeTypeID::actionDeleteFile));
    EXPECT_EQ(asked, QStringList{"many six.ferrowisp 6"});
    EXPECT_EQ(model.workflowCount(), 0);
    agree = true;
    asked.clear();
    drop(bundle("six.ferrowisp", 6, NodeTypeID::actionDeleteFile));
    EXPECT_EQ(asked, (QStringList{"many six.ferrowisp 6", "risky six.ferrowisp 1"}));
    EXPECT_EQ(model.workflowCount(), 6);
    asked.clear();
    drop(bundle("five.ferrowisp", 5));
    EXPECT_TRUE(asked.isEmpty()) << "five plain flows need no question";
    EXPECT_EQ(model.workflowCount(), 11);
    load();
    EXPECT_EQ(model.workflowCount(), 11) << "all stored";
}

TEST_F(ViewFixture, ShowMeHowMakesTheDemoOnlyOnItsStep)
{
    load();
    auto view = makeView();
    view->show();
    int evaluations = 0;
    const auto ask = [this](const QVariantMap& info) {
        post(info, OnboardingNotifications::coachShowMeHowRequested);
    };
    ask({{OnboardingNotifications::coachStepKey, 1}});
    EXPECT_EQ(model.workflowCount(), 0) << "no tour hook, nothing";
    view->tourEvaluate = [&] { ++evaluations; };
    ask({});
    ask({{OnboardingNotifications::coachStepKey, 2}});
    ask({{QStringLiteral("object"), false}});
    EXPECT_EQ(model.workflowCount(), 0);
    ask({{OnboardingNotifications::coachStepKey, 1}});
    ASSERT_EQ(model.workflowCount(), 1);
    EXPECT_EQ(model.workflows().first()->name(), "Welcome demo");
    EXPECT_EQ(router.selectedWorkflow(), model.workflows().first());
    EXPECT_GE(evaluations, 1);
}

TEST_F(ViewFixture, AlertsShowOnceAndClearTheirMessage)
{
    load();
    auto view = makeView();
    model.setArmRefusalMessage(HomeViewModel::armRefusalText);
    model.setArmRefusalMessage(QStringLiteral("again"));
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts.first(), "Can't Enable Flow: " + HomeViewModel::armRefusalText);
    closeAlert();
    EXPECT_FALSE(model.armRefusalMessage());
    model.setArmRefusalMessage(HomeViewModel::armRefusalText);
    EXPECT_EQ(alerts.size(), 2) << "a new refusal shows again";
}

TEST_F(ViewFixture, FolderPopoverConfirmsOncePerReturn)
{
    const WorkflowSnapshot a = stored("A");
    const WorkflowSnapshot b = stored("B");
    load();
    auto view = makeView();
    view->show();
    view->startNewFolder({a.id, b.id});
    FolderNamingPopover* popover = view->folderPopover();
    ASSERT_NE(popover, nullptr);
    EXPECT_EQ(popover->folderName(), "New Folder");
    EXPECT_EQ(popover->selectedColor(), "#4B9DFF");
    EXPECT_EQ(popover->createButton()->text(), "Create Folder");
    for (const char* blank : {" \t", "\x01\x02", " \x1b "}) {
        popover->nameField()->setText(QString::fromUtf8(blank));
        EXPECT_FALSE(popover->createButton()->isEnabled()) << "blank, or nothing but control characters";
        QTest::keyClick(popover->nameField(), Qt::Key_Return);
        EXPECT_TRUE(model.folders().isEmpty()) << "a blank name is not confirmed";
    }
    popover->nameField()->setText(QStringLiteral("Work "));
    popover->swatches().at(0)->click();
    EXPECT_EQ(popover->selectedColor(), "#FF6B6B");
    popover->nameField()->setFocus();
    ASSERT_TRUE(popover->isVisible());
    ASSERT_TRUE(popover->createButton()->isDefault());
    ASSERT_TRUE(popover->createButton()->isEnabled());
    int returns = 0;
    QObject::connect(popover->nameField(), &QLineEdit::returnPressed, [&] { ++returns; });
    QTest::keyClick(popover->nameField(), Qt::Key_Return);
    EXPECT_EQ(returns, 1);
    EXPECT_EQ(model.folders().size(), 1) << "before settle";
    settle();
    ASSERT_EQ(model.folders().size(), 1) << "one folder for one Return";
    EXPECT_EQ(model.folders().first()->name(), "Work ");
    EXPECT_EQ(model.folders().first()->colorHex(), "#FF6B6B");
    EXPECT_EQ(model.workflow(a.id)->folderID(), model.folders().first()->id());
    EXPECT_EQ(view->folderPopover(), nullptr);

    // "New Folder…" starts afresh after a rename was cancelled.
    view->startRename(model.folders().first()->id());
    EXPECT_EQ(view->folderPopover()->folderName(), "Work ");
    EXPECT_EQ(view->folderPopover()->createButton()->text(), "Rename") << "a rename creates nothing";
    view->folderPopover()->swatches().at(3)->click();
    view->folderPopover()->cancelButton()->click();
    settle();
    std::unique_ptr<QMenu> menu(view->makePageMenu());
    menu->actions().first()->trigger();
    EXPECT_EQ(view->folderPopover()->folderName(), "New Folder");
    EXPECT_EQ(view->folderPopover()->createButton()->text(), "Create Folder");
    EXPECT_EQ(view->folderPopover()->selectedColor(), "#4B9DFF");
    EXPECT_EQ(model.folders().first()->colorHex(), "#FF6B6B") << "the cancelled rename changed nothing";
}

// The folder popover is a popup over the library, not a window of its own
// with a title bar; a press outside it cancels, as Escape does.
TEST_F(ViewFixture, TheFolderPopoverIsAPopupOverTheLibrary)
{
    const WorkflowSnapshot a = stored("A");
    load();
    auto view = makeView();
    view->move(200, 100);
    view->show();
    view->startNewFolder({a.id});
    QPointer<FolderNamingPopover> popover = view->folderPopover();
    ASSERT_TRUE(popover);
    EXPECT_EQ(popover->windowType(), Qt::Popup);
    const QRect library(view->mapToGlobal(QPoint(0, 0)), view->size());
    EXPECT_TRUE(library.contains(popover->geometry())) << "over the library";
    EXPECT_LT(std::abs(popover->geometry().center().x() - library.center().x()), 2) << "centred across it";
    EXPECT_EQ(QApplication::focusWidget(), popover->nameField()) << "typing reaches the name";
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Clients"));
    EXPECT_EQ(popover->folderName(), "Clients") << "the selected name is replaced";

    const QPoint outside = popover->mapFromGlobal(library.bottomRight() - QPoint(10, 10));
    QTest::mouseClick(popover, Qt::LeftButton, {}, outside);
    settle();
    EXPECT_FALSE(popover) << "closed";
    EXPECT_EQ(view->folderPopover(), nullptr);
    EXPECT_TRUE(model.folders().isEmpty()) << "cancelled";
}

// Drops on the card grid, as synthetic events: only a drag of this process
// that carries the marker of the model's dragged flow is taken.
TEST_F(ViewFixture, CardGridDrops)
{
    const WorkflowSnapshot dragged = stored("Dragged");
    const WorkflowSnapshot target = stored("Target");
    const WorkflowSnapshot filed = stored("Filed");
    load();
    model.lists().setGroupingMode(LibraryLists::GroupingMode::Folder);
    model.createFolder(QStringLiteral("Folder"), FlowFolder::defaultColorHex, {filed.id});
    settle();
    const QUuid folderID = model.folders().first()->id();
    QList<QList<QUuid>> proposals;
    ClusterGridView grid(env);
    grid.onCardDrop = [&](const QList<QUuid>& ids) { proposals << ids; };
    grid.resize(900, 600);
    grid.relayoutNow();

    const auto cardCenter = [&](const QUuid& flow) {
        for (const auto& section : grid.sections())
            for (const auto& [key, place] : section.cards)
                if (key.endsWith(uuidText(flow)))
                    return place.center();
        return QPoint();
    };
    const auto sectionPoint = [&](const QString& id) {
        for (const auto& section : grid.sections())
            if (section.cluster.id() == id)
                return section.frame.topLeft() + QPoint(8, 8);
        return QPoint();
    };
    // A synthetic drop has no source in this process, as a drag from another
    // application has none: refused wherever it lands, marker or not.
    for (const QPoint& at : {cardCenter(target.id), sectionPoint("ungrouped")}) {
        model.setDraggingWorkflowID(dragged.id);
        FlowDragData data(dragged);
        QDropEvent event(QPointF(at), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&grid, &event);
        EXPECT_FALSE(event.isAccepted());
        EXPECT_EQ(model.workflow(dragged.id)->folderID(), std::nullopt);
    }
    EXPECT_TRUE(proposals.isEmpty());

    // Where a drop of this process lands:
    const auto target_ = grid.dropTargetAt(cardCenter(target.id), dragged.id);
    ASSERT_TRUE(target_);
    EXPECT_EQ(target_->card, target.id) << "an ungrouped card proposes a folder";
    EXPECT_FALSE(grid.dropTargetAt(cardCenter(dragged.id), dragged.id)) << "its own card";
    EXPECT_FALSE(grid.dropTargetAt(cardCenter(filed.id), dragged.id)) << "a card in a folder";
    const auto onFolder = grid.dropTargetAt(sectionPoint("folder-" + uuidText(folderID)), dragged.id);
    ASSERT_TRUE(onFolder);
    EXPECT_EQ(onFolder->folderID, folderID);
    const auto onUngrouped = grid.dropTargetAt(sectionPoint("ungrouped"), dragged.id);
    ASSERT_TRUE(onUngrouped);
    EXPECT_FALSE(onUngrouped->folderID);
    model.lists().setGroupingMode(LibraryLists::GroupingMode::Trigger);
    grid.relayoutNow();
    EXPECT_FALSE(grid.dropTargetAt(cardCenter(target.id), dragged.id)) << "trigger grouping takes no drop";

    // The marker rule: this process's drag, the model's dragged flow.
    model.setDraggingWorkflowID(dragged.id);
    FlowDragData marker(dragged);
    QObject source;
    EXPECT_EQ(FlowDrag::acceptedFlow(model, &marker, &source), dragged.id);
    EXPECT_FALSE(FlowDrag::acceptedFlow(model, &marker, nullptr)) << "a drag from another application";
    QMimeData file;
    file.setData(FlowTypes::flowFileMimeType, "{}");
    EXPECT_FALSE(FlowDrag::acceptedFlow(model, &file, &source)) << "the wrong type";
    FlowDragData other(makeFlow("Other").snapshot());
    EXPECT_FALSE(FlowDrag::acceptedFlow(model, &other, &source)) << "not the flow the model is dragging";
    model.setDraggingWorkflowID(std::nullopt);
    EXPECT_FALSE(FlowDrag::acceptedFlow(model, &marker, &source));
}

// The picture a drag carries is the dragged row (not the whole table), at
// the screen's pixel ratio: where it is made smaller, it keeps that ratio
// instead of shrinking to half its width, blurred, at scale 2.
TEST(FlowDragPicture, IsTheAreaAtTheScreensRatio)
{
    QWidget table;
    table.resize(900, 400);
    table.show();
    const double ratio = table.devicePixelRatioF();
    const struct {
        QRect area;
        QSizeF size;
    } cases[] = {
        {QRect(0, 44, 200, 40), QSizeF(200, 40)},  // a narrow area whole
        {QRect(0, 44, 900, 40), QSizeF(240, 240.0 * 40 / 900)},  // a row, made smaller
        {QRect(), QSizeF(240, 240.0 * 400 / 900)},  // no area: the whole source
    };
    for (const auto& c : cases) {
        const QPixmap picture = FlowDrag::picture(table, c.area);
        EXPECT_DOUBLE_EQ(picture.devicePixelRatio(), ratio);
        EXPECT_NEAR(picture.width() / ratio, c.size.width(), 1.0);
        EXPECT_NEAR(picture.height() / ratio, c.size.height(), 1.0);
    }
}

TEST_F(ViewFixture, DragDataWritesTheFileOnlyWhenAskedFor)
{
    Workflow flow = makeFlow(QStringLiteral("Dragged"));
    FlowDragData data(flow.snapshot());
    EXPECT_EQ(QString::fromUtf8(data.data(FlowTypes::flowDragMimeType)), uuidText(flow.id()));
    EXPECT_EQ(data.fileWrites(), 0) << "a move inside the library writes no file";
    const QList<QUrl> urls = data.urls();
    ASSERT_EQ(urls.size(), 1);
    EXPECT_TRUE(QFile::exists(urls.first().toLocalFile()));
    EXPECT_TRUE(urls.first().toLocalFile().endsWith("Dragged.ferrowisp"));
    (void)data.urls();
    EXPECT_EQ(data.fileWrites(), 1);
}

TEST_F(ViewFixture, CardTextsMenuAlertAndStar)
{
    const WorkflowSnapshot snapshot = stored("Card", NodeTypeID::triggerSchedule, true);
    load();
    Workflow& flow = *model.workflow(snapshot.id);
    int opened = 0, toggled = 0, deleted = 0, starred = 0;
    FlowCardView card(flow, env,
                      {[&] { ++opened; }, [&] { ++toggled; }, [&] { ++deleted; }, [&] { ++starred; }});
    card.resize(260, FlowCardView::kHeight);
    EXPECT_EQ(card.statusLabel(), "Active");
    // Switched on but not watching (its webhook's port is another program's):
    // the status stays, the tooltip says why it does not listen, and the
    // card follows the change back.
    arming.waiting.insert(flow.id());
    emit model.watchingChanged();
    EXPECT_EQ(card.statusLabel(), "Active");
    EXPECT_EQ(card.toolTip(), "Card \u2014 Active\nPort 9274 is taken by another program: this webhook receives "
                              "requests once it is free");
    arming.waiting.clear();
    emit model.watchingChanged();
    EXPECT_EQ(card.statusLabel(), "Active");
    EXPECT_EQ(card.toolTip(), "Card \u2014 Active");
    EXPECT_EQ(card.runsText(), "0 runs");
    EXPECT_TRUE(card.failuresText().isEmpty());
    EXPECT_FALSE(card.starVisible());

    QStringList asked;
    bool answer = false;
    card.confirmDelete = [&](const QString& title, const QString& message) {
        asked << title + "|" + message;
        return answer;
    };
    std::unique_ptr<QMenu> menu(card.makeMenu());
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << (action->isSeparator() ? "-" : action->text());
    EXPECT_EQ(texts, (QStringList{"Add to Favorites", "Make Draft", "-", "Share\u2026", "-", "Delete"}));
    menu->actions().last()->trigger();
    EXPECT_EQ(asked, QStringList{"Delete Flow|Are you sure you want to delete \"Card\"? This cannot be undone."});
    EXPECT_EQ(deleted, 0) << "cancelled";
    answer = true;
    menu->actions().last()->trigger();
    EXPECT_EQ(deleted, 1);
    menu->actions().at(1)->trigger();
    EXPECT_EQ(toggled, 1);
    menu->actions().at(3)->trigger();
    EXPECT_EQ(handoff.revealed.size(), 1) << "shared through the hand-off";

    // The star grows, then snaps back 0.3 s later on the clock.
    card.pressStar();
    EXPECT_EQ(starred, 1);
    scheduler.advance(0.29);
    card.pressStar();
    scheduler.advance(0.29);
    EXPECT_TRUE(card.isStarBouncing()) << "the second press restarted the reset";
    scheduler.advance(0.02);
    EXPECT_FALSE(card.isStarBouncing());
    EXPECT_EQ(card.starScale(), 1.0);

    // Run figures and the running state.
    for (int i = 0; i < 2; ++i) {
        auto session = database.session();
        auto insert = session->prepare(QStringLiteral(
            "INSERT INTO executions (id, workflow_id, start_time, status) VALUES (?1, ?2, ?3, 'failed')"));
        insert->bindId(1, QUuid::createUuid()).bindId(2, flow.id()).bindDouble(3, i);
        ASSERT_TRUE(insert->run());
    }
    load();
    EXPECT_EQ(card.runsText(), "2 runs");
    EXPECT_EQ(card.failuresText(), "2 failed");
    EXPECT_EQ(card.statusLabel(), "Needs attention");
    const QUuid run = runs.beginRun(flow.id());
    EXPECT_EQ(card.statusLabel(), "Running");
    runs.endRun(run);
}

// The card is a button to the keyboard too: Return, Enter and Space open the
// flow once per press; a held key's repeats and other keys do nothing.
TEST_F(ViewFixture, ACardOpensFromTheKeyboard)
{
    const WorkflowSnapshot snapshot = stored("Keys");
    load();
    int opened = 0;
    FlowCardView card(*model.workflow(snapshot.id), env, {[&] { ++opened; }, {}, {}, {}, {}});
    card.resize(260, FlowCardView::kHeight);
    EXPECT_EQ(card.focusPolicy(), Qt::TabFocus);
    struct Case {
        const char* name;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool autoRepeat;
        int opens;
    };
    for (const Case& c : {
             Case{"Return", Qt::Key_Return, Qt::NoModifier, false, 1},
             Case{"Enter", Qt::Key_Enter, Qt::KeypadModifier, false, 1},
             Case{"Space", Qt::Key_Space, Qt::NoModifier, false, 1},
             Case{"a held Space repeating", Qt::Key_Space, Qt::NoModifier, true, 0},
             Case{"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, false, 0},
             Case{"a letter", Qt::Key_O, Qt::NoModifier, false, 0},
         }) {
        SCOPED_TRACE(c.name);
        opened = 0;
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, QString(), c.autoRepeat);
        QApplication::sendEvent(&card, &press);
        EXPECT_EQ(opened, c.opens);
    }
}

// A card under a drag grows about its centre and takes a border, eased over
// 0.2 s on the clock; the grown card reaches past its place in the grid.
TEST_F(ViewFixture, ACardUnderADragGrowsAndIsMarked)
{
    const WorkflowSnapshot snapshot = stored("Target");
    load();
    ClusterGridView grid(env);
    grid.resize(900, 400);
    grid.relayoutNow();
    ASSERT_EQ(grid.cards().size(), 1);
    FlowCardView* card = grid.cards().begin().value();
    const QPoint outside(card->geometry().left() - 3, card->geometry().center().y());
    const QColor resting = grid.grab().toImage().pixelColor(outside);

    card->setDropTarget(true);
    EXPECT_EQ(card->dropScale(), 1.0) << "eased, not jumped";
    scheduler.advance(FlowCardView::kDropSeconds / 2);
    EXPECT_NEAR(card->dropScale(), 1.025, 0.001) << "half way on an ease-in-out curve";
    scheduler.advance(FlowCardView::kDropSeconds / 2);
    EXPECT_EQ(card->dropScale(), FlowCardView::kDropScale);
    EXPECT_NE(grid.grab().toImage().pixelColor(outside), resting) << "the grown card is drawn past its place";

    card->setDropTarget(false);
    scheduler.advance(FlowCardView::kDropSeconds);
    EXPECT_EQ(card->dropScale(), 1.0);
    EXPECT_EQ(card->graphicsEffect(), nullptr) << "at rest the card is drawn directly";
    EXPECT_EQ(grid.grab().toImage().pixelColor(outside), resting);

    motion.setReduceMotion(true);
    card->setDropTarget(true);
    EXPECT_EQ(card->dropScale(), FlowCardView::kDropScale) << "reduced motion: at once";
    (void)snapshot;
}

TEST_F(ViewFixture, TableWidthsSortsMenusAndRuns)
{
    const WorkflowSnapshot a = stored("Alpha", NodeTypeID::triggerSchedule);
    stored("Beta", NodeTypeID::triggerWebhook);
    load();
    model.lists().setViewMode(LibraryLists::ViewMode::Table);
    QList<QUuid> deleted;
    QList<QList<QUuid>> folders;
    FlowTableView table(env, {});
    EXPECT_EQ(table.tableWidth(), 800);
    table.resize(1000, 400);
    table.show();
    table.relayoutNow();
    const auto widths = table.columnWidths();
    EXPECT_EQ(widths, (std::array<double, 6>{290, 160, 180, 160, 60, 110}));

    // Header clicks: a new field starts ascending for name and watching,
    // descending for the rest; the same field flips.
    table.clickHeader(3);
    EXPECT_EQ(model.lists().sortField(), LibraryLists::SortField::Runs);
    EXPECT_FALSE(model.lists().sortAscending());
    table.clickHeader(3);
    EXPECT_TRUE(model.lists().sortAscending());
    table.clickHeader(1);
    EXPECT_EQ(model.lists().sortField(), LibraryLists::SortField::Watching);
    EXPECT_TRUE(model.lists().sortAscending());
    table.clickHeader(2);
    EXPECT_EQ(model.lists().sortField(), LibraryLists::SortField::Watching) << "the pipeline column does not sort";
    std::unique_ptr<QMenu> header(table.makeHeaderMenu());
    EXPECT_EQ(header->actions().first()->text(), "Sort by Status");
    header->actions().first()->trigger();
    EXPECT_EQ(model.lists().sortField(), LibraryLists::SortField::Status);
    EXPECT_TRUE(model.lists().sortAscending());
    header.reset(table.makeHeaderMenu());
    EXPECT_EQ(header->actions().first()->text(), "Status \u2014 Ascending");

    // Menus without and with the optional callbacks; one alert per delete.
    Workflow& alpha = *model.workflow(a.id);
    std::unique_ptr<QMenu> bare(table.makeRowMenu(alpha));
    EXPECT_EQ(bare->actions().first()->text(), "Add to Favorites");
    int confirmations = 0;
    table.confirmDelete = [&](const QString&, const QString&) {
        ++confirmations;
        return true;
    };
    table.setActions({{}, {}, [&](const QUuid& id) { deleted << id; }, {}, {}, {},
                      [&](const QList<QUuid>& ids) { folders << ids; }});
    std::unique_ptr<QMenu> full(table.makeRowMenu(alpha));
    QStringList texts;
    for (QAction* action : full->actions())
        texts << (action->isSeparator() ? "-" : action->text());
    EXPECT_EQ(texts, (QStringList{"New Folder with This Flow\u2026", "-", "Add to Favorites", "Make Active", "-",
                                  "Share\u2026", "-", "Delete"}));
    full->actions().first()->trigger();
    EXPECT_EQ(folders, QList<QList<QUuid>>{{a.id}});
    full->actions().last()->trigger();
    EXPECT_EQ(confirmations, 1);
    EXPECT_EQ(deleted, QList<QUuid>{a.id});
    std::unique_ptr<QMenu> noFolder(table.makeFolderMenu(std::nullopt));
    EXPECT_TRUE(noFolder->actions().isEmpty());

    // Runs and Updated texts; the flows' dates are the manual clock's.
    EXPECT_EQ(table.updatedText(alpha), "2 min. ago");
    EXPECT_EQ(table.runsText(alpha), "0 runs");
    {
        auto session = database.session();
        auto insert = session->prepare(QStringLiteral(
            "INSERT INTO executions (id, workflow_id, start_time, status) VALUES (?1, ?2, 1, 'success')"));
        insert->bindId(1, QUuid::createUuid()).bindId(2, a.id);
        ASSERT_TRUE(insert->run());
    }
    load();
    EXPECT_EQ(table.runsText(alpha), "1 run");
    EXPECT_TRUE(table.failuresText(alpha).isEmpty());
}

TEST_F(ViewFixture, TableSectionsCollapseAndRowsAreMadeNearTheViewOnly)
{
    for (int i = 0; i < 60; ++i)
        stored(QStringLiteral("Flow %1").arg(i), NodeTypeID::triggerSchedule);
    load();
    model.lists().setGroupingMode(LibraryLists::GroupingMode::Folder);
    model.createFolder(QStringLiteral("Empty"), FlowFolder::defaultColorHex, {});
    settle();
    FlowTableView table(env, {});
    table.resize(1000, 400);
    table.relayoutNow();
    table.setVisibleArea(QRect(0, 0, 1000, 400));
    EXPECT_LT(table.rowWidgetCount(), 30) << "rows far below the view have no widgets";
    EXPECT_GT(table.rowWidgetCount(), 0);

    const auto keys = [&](FlowTableView::ItemKind kind) {
        QStringList list;
        for (const auto& item : table.items())
            if (item.kind == kind)
                list << item.key;
        return list;
    };
    EXPECT_EQ(keys(FlowTableView::ItemKind::SectionHeader),
              (QStringList{uuidText(model.folders().first()->id()), "ungrouped"}));
    EXPECT_EQ(keys(FlowTableView::ItemKind::EmptyLine).size(), 1) << "the empty folder says \"Drag flows here\"";
    table.toggleSection("ungrouped");
    table.relayoutNow();
    EXPECT_TRUE(keys(FlowTableView::ItemKind::Row).isEmpty());
    EXPECT_EQ(table.rowWidgetCount(), 0);
    model.setOpenFolderID(model.folders().first()->id());
    table.relayoutNow();
    EXPECT_TRUE(keys(FlowTableView::ItemKind::SectionHeader).isEmpty()) << "an open folder has no header";
}

// A sort or a collapse lays the table's old picture over the new arrangement
// and fades it out over 0.15 s on the clock.
TEST_F(ViewFixture, TableSortsAndCollapsesCrossFade)
{
    stored("Alpha");
    stored("Beta");
    load();
    model.lists().setGroupingMode(LibraryLists::GroupingMode::Folder);
    FlowTableView table(env, {});
    table.resize(1000, 400);
    table.relayoutNow();
    table.clickHeader(0);
    EXPECT_FALSE(table.isCrossFading()) << "a table nobody sees does not fade";
    table.show();
    table.relayoutNow();

    const std::function<void()> rearrangements[] = {
        [&] { table.clickHeader(0); },
        [&] { table.toggleSection(QStringLiteral("ungrouped")); },
        [&] { std::unique_ptr<QMenu>(table.makeHeaderMenu())->actions().first()->trigger(); },
    };
    for (const auto& rearrange : rearrangements) {
        rearrange();
        EXPECT_TRUE(table.isCrossFading());
        EXPECT_EQ(table.crossFadeOpacity(), 1.0);
        scheduler.advance(0.1);
        EXPECT_GT(table.crossFadeOpacity(), 0.0);
        EXPECT_LT(table.crossFadeOpacity(), 0.5) << "two thirds through an ease-in-out fade";
        scheduler.advance(FlowTableView::kRearrangeSeconds - 0.1);
        EXPECT_FALSE(table.isCrossFading());
    }
    // A second change during a fade starts from the table as it is then.
    table.clickHeader(0);
    scheduler.advance(0.05);
    table.clickHeader(0);
    EXPECT_EQ(table.crossFadeOpacity(), 1.0);
    scheduler.advance(FlowTableView::kRearrangeSeconds);
    EXPECT_FALSE(table.isCrossFading());
}

// The fade of a view switch draws what is on screen, not the whole page: a
// table of a large library is tens of thousands of points tall, and
// drawing all of it at every step of the fade froze the window.
TEST_F(ViewFixture, AViewSwitchFadesOnlyWhatIsOnScreen)
{
    for (int i = 0; i < 80; ++i)
        stored(QStringLiteral("Flow %1").arg(i));
    load();
    auto view = makeView();
    view->show();
    view->refreshNow();
    struct PaintedHeights : QObject {
        int tallest = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                tallest = std::max(tallest, static_cast<QPaintEvent*>(event)->rect().height());
            return false;
        }
    } painted;
    view->table()->installEventFilter(&painted);

    model.lists().setViewMode(LibraryLists::ViewMode::Table);
    settle();
    view->table()->relayoutNow();
    QWidget* page = view->table()->parentWidget();
    ASSERT_NE(page->graphicsEffect(), nullptr) << "the switch fades";
    ASSERT_GT(view->table()->height(), 2 * view->height());
    view->repaint();
    view->grab();
    EXPECT_GT(painted.tallest, 0);
    EXPECT_LE(painted.tallest, view->height()) << "only the rows on screen are drawn while fading";
    view->finishTransitions();
}

// Runs of many flows start and end while the table is the hidden view: it
// lays out nothing then, and once, with what changed, when it is shown.
TEST_F(ViewFixture, AHiddenListLaysOutWhenShownNotOnEachRun)
{
    const QList<QUuid> ids = loadScheduleFlows(5);
    auto view = makeView();
    view->show();
    view->refreshNow();
    settle();
    FlowTableView* table = view->table();
    ASSERT_FALSE(table->isVisible()) << "the cards are the view shown";
    const int tableLayouts = table->layoutCount();
    const int gridLayouts = view->grid()->layoutCount();

    for (const QUuid& id : ids) {
        runs.endRun(runs.beginRun(id));
        runs.beginRun(id);
        settle();
    }
    EXPECT_EQ(table->layoutCount(), tableLayouts) << "nothing laid out while hidden";
    EXPECT_TRUE(table->isLayoutWaitingForShow());
    EXPECT_GT(view->grid()->layoutCount(), gridLayouts) << "the list on screen follows the runs";

    model.lists().setViewMode(LibraryLists::ViewMode::Table);
    settle();
    view->finishTransitions();
    ASSERT_TRUE(table->isVisible());
    EXPECT_FALSE(table->isLayoutWaitingForShow());
    int runningRows = 0;
    for (const FlowTableView::Item& item : table->items())
        if (item.key.startsWith(QStringLiteral("running-")))
            ++runningRows;
    EXPECT_EQ(runningRows, ids.size()) << "shown, it lays out what changed while hidden";
}

// The page fades to a folder and back from the Open button and the back
// button; the folder menu's "Open Folder" switches at once.
TEST_F(ViewFixture, OnlyTheOpenAndBackButtonsFadeTheFolderIn)
{
    const WorkflowSnapshot filed = stored("Filed");
    load();
    model.lists().setViewMode(LibraryLists::ViewMode::Table);
    model.lists().setGroupingMode(LibraryLists::GroupingMode::Folder);
    model.createFolder(QStringLiteral("Work"), FlowFolder::defaultColorHex, {filed.id});
    settle();
    const QUuid folder = model.folders().first()->id();
    auto view = makeView();
    view->show();
    view->refreshNow();
    view->table()->relayoutNow();
    QWidget* page = view->table()->parentWidget();
    const auto fading = [&] { return page->graphicsEffect() != nullptr; };
    ASSERT_FALSE(fading());

    std::unique_ptr<QMenu>(view->table()->makeFolderMenu(folder))->actions().first()->trigger();
    EXPECT_EQ(model.openFolderID(), folder);
    EXPECT_FALSE(fading()) << "\"Open Folder\" is not animated";
    model.setOpenFolderID(std::nullopt);
    view->refreshNow();
    view->table()->relayoutNow();
    EXPECT_FALSE(fading());

    const FlowTableView::Item* header = nullptr;
    for (const auto& item : view->table()->items())
        if (item.kind == FlowTableView::ItemKind::SectionHeader && item.folderID == folder)
            header = &item;
    ASSERT_NE(header, nullptr);
    QTest::mouseClick(view->table(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(header->rect.right() - 20 - 28, header->rect.top() + 26));
    EXPECT_EQ(model.openFolderID(), folder);
    EXPECT_TRUE(fading()) << "the Open button fades the folder in";
    view->finishTransitions();
    EXPECT_FALSE(fading());
}

TEST_F(ViewFixture, EmptyScreenMotionIsAFunctionOfTime)
{
    using namespace EmptyStateMotion;
    // At rest only the trigger card glows.
    EXPECT_EQ(cardMotion(NodeCategory::Trigger, 0, 10, true, false, std::nullopt).glowOpacity, 0.25);
    EXPECT_EQ(cardMotion(NodeCategory::Ai, 1, 10, true, false, std::nullopt).glowOpacity, 0);
    const CardMotion hovered = cardMotion(NodeCategory::Ai, 1, 10, true, true, std::nullopt);
    EXPECT_EQ(hovered.glowOpacity, 0.45);
    EXPECT_EQ(hovered.offsetY, 0) << "reduced motion keeps the cards still";
    const CardMotion floating = cardMotion(NodeCategory::Ai, 1, 3, false, false, std::nullopt);
    EXPECT_NEAR(floating.offsetX, 2.5 * std::sin(0.6 * 3 + 1.7), 1e-9);
    const CardMotion spinning = cardMotion(NodeCategory::Ai, 1, 3.1, false, false, 3.0);
    EXPECT_EQ(spinning.scale, 1.03);
    EXPECT_NE(spinning.offsetX, cardMotion(NodeCategory::Ai, 1, 3.1, false, false, std::nullopt).offsetX);
    // The reel starts on its first cell and stops on the ninth.
    EXPECT_EQ(reelOffset(0, 9), 136);
    EXPECT_EQ(reelOffset(1, 9), -136);
    EXPECT_EQ(reelBlur(1), 0);
    const QList<Particle> start = burstParticles(0, 5);
    const QList<Particle> end = burstParticles(1, 5);
    ASSERT_EQ(start.size(), 12);
    EXPECT_EQ(start.first().offset, QPointF(0, 0));
    EXPECT_EQ(end.first().opacity, 0);
    EXPECT_EQ(end.first().size, 3.5);
    EXPECT_EQ(burstParticles(0.5, 5).at(3).offset, burstParticles(0.5, 5).at(3).offset) << "no randomness";
    const QPainterPath hole = cardPunchOut(QRectF(0, 0, 520, 420));
    EXPECT_FALSE(hole.contains(QPointF(260, 210))) << "the burst never covers the card";
    EXPECT_TRUE(hole.contains(QPointF(40, 40)));
}

TEST_F(ViewFixture, ALeftAloneEmptyScreenRestsAndSchedulesNoFrames)
{
    HomeEmptyStateView screen(motion, uiClock, {}, {});
    screen.resize(900, 600);
    screen.show();
    ASSERT_TRUE(screen.isAnimating());
    // The cards float while someone is about, then slow to a stop.
    scheduler.advance(HomeEmptyStateView::kMotionAfterActivity);
    EXPECT_TRUE(screen.isAnimating());
    const double floating = screen.motionTime();
    EXPECT_NEAR(floating, HomeEmptyStateView::kMotionAfterActivity, 0.05);
    scheduler.advance(HomeEmptyStateView::kSlowDown + 0.1);
    EXPECT_FALSE(screen.isAnimating());
    EXPECT_EQ(scheduler.pendingCount(), 0) << "a resting screen schedules nothing";
    const double rested = screen.motionTime();
    EXPECT_GT(rested, floating);
    EXPECT_LT(rested, floating + HomeEmptyStateView::kSlowDown) << "it slowed down";
    scheduler.advance(60);
    EXPECT_EQ(scheduler.pendingCount(), 0);
    EXPECT_EQ(screen.motionTime(), rested) << "nothing moved while it rested";

    // The pointer moving over it carries the motion on from where it stood.
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), screen.mapToGlobal(QPointF(5, 5)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&screen, &move);
    EXPECT_TRUE(screen.isAnimating());
    scheduler.advance(0.5);
    EXPECT_NEAR(screen.motionTime(), rested + 0.5, 0.02);

    // Hidden, it schedules nothing either.
    screen.hide();
    EXPECT_FALSE(screen.isAnimating());
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST_F(ViewFixture, EmptyScreenSpinsLandsAndHitsTheJackpot)
{
    QStringList jackpots;
    HomeEmptyStateView screen(motion, uiClock, {}, [&](const QString& symbol) { jackpots << symbol; });
    screen.setRandomSeed(7);
    screen.resize(900, 600);
    screen.show();
    EXPECT_TRUE(screen.isAnimating());

    screen.handleHover(true, 0);
    ASSERT_TRUE(screen.isSpinning(0));
    const QStringList cells = screen.reelCells(0);
    ASSERT_EQ(cells.size(), 9);
    EXPECT_EQ(cells.first(), "?");
    screen.handleHover(true, 0);
    EXPECT_EQ(screen.reelCells(0), cells) << "no second spin while one runs";
    screen.handleHover(false, 1);
    EXPECT_EQ(screen.hoveredIndex(), 0) << "a leave of another card changes nothing";
    scheduler.advance(0.69);
    EXPECT_FALSE(screen.landed().contains(0));
    scheduler.advance(0.01);
    EXPECT_EQ(screen.landed().value(0), cells.last());

    // Leaving before the landing lands nothing.
    screen.handleHover(false, 0);
    screen.handleHover(true, 1);
    scheduler.advance(0.3);
    screen.handleHover(false, 1);
    scheduler.advance(1);
    EXPECT_FALSE(screen.landed().contains(1));

    // Land every card until all three agree: one jackpot, reset 1.6 s later.
    for (int attempt = 0; attempt < 200 && jackpots.isEmpty(); ++attempt) {
        for (int i = 0; i < 3 && jackpots.isEmpty(); ++i) {
            screen.handleHover(true, i);
            scheduler.advance(0.7);
            screen.handleHover(false, i);
        }
    }
    ASSERT_EQ(jackpots.size(), 1);
    EXPECT_TRUE(HomeEmptyStateView::slotSymbols().contains(jackpots.first()));
    scheduler.advance(1.6);
    EXPECT_TRUE(screen.landed().isEmpty());

    // Reduced motion: no frames, hovering lands at once.
    motion.setReduceMotion(true);
    EXPECT_FALSE(screen.isAnimating());
    screen.handleHover(true, 2);
    EXPECT_FALSE(screen.isSpinning(2));
    EXPECT_TRUE(screen.landed().contains(2));
}

TEST_F(ViewFixture, PooJackpotPicksItsPalette)
{
    auto view = makeView();
    view->jackpot(QStringLiteral("\U0001F680"));
    EXPECT_EQ(view->confettiTrigger(), 1);
    EXPECT_FALSE(view->confettiPalette());
    view->jackpot(QStringLiteral("\U0001F4A9"));
    EXPECT_EQ(view->confettiTrigger(), 2);
    EXPECT_EQ(view->confettiPalette(), HomeView::pooPalette());
}


// The texts of the menu that a right-click opened, which is then closed.
QStringList openedMenu()
{
    QStringList texts;
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        for (QAction* action : menu->actions())
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        menu->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return texts;
}

QStringList rightClick(QWidget* widget, const QPoint& at)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
    QApplication::sendEvent(widget, &event);
    return openedMenu();
}

// "New Folder…" answers a right-click anywhere in the page column that has
// no menu of its own: between the card sections, on a section that is no
// folder's, on the table's headers that are no folder's. An empty library
// keeps its title row.
TEST_F(ViewFixture, ThePageMenuAnswersAnywhereInTheColumn)
{
    auto view = makeView();
    view->show();
    view->refreshNow();
    EXPECT_EQ(view->content(), HomeView::Content::Empty);
    EXPECT_TRUE(view->titleBlock()->isVisibleTo(view.get())) << "an empty library keeps its title";
    EXPECT_EQ(view->statisticsText(), "0 flows \u00B7 0 watching \u00B7 0 runs total");
    const QStringList page{"New Folder\u2026"};
    EXPECT_EQ(rightClick(view->emptyState(), QPoint(20, 20)), page);

    const WorkflowSnapshot filed = stored("Filed", NodeTypeID::triggerSchedule);
    stored("Loose", NodeTypeID::triggerSchedule);
    load();
    model.createFolder(QStringLiteral("Racing"), FlowFolder::defaultColorHex, {filed.id});
    settle();
    view->refreshNow();
    ClusterGridView* grid = view->grid();
    grid->relayoutNow();
    ASSERT_EQ(view->content(), HomeView::Content::Cards);
    ASSERT_FALSE(grid->sections().isEmpty());
    const QRect triggerSection = grid->sections().first().frame;
    EXPECT_EQ(rightClick(grid, triggerSection.topLeft() + QPoint(8, 8)), page) << "a trigger section";
    EXPECT_EQ(rightClick(grid, QPoint(8, triggerSection.bottom() + 8)), page) << "below the sections";
    ASSERT_FALSE(grid->cards().isEmpty());
    const QStringList cardMenu = rightClick(grid->cards().begin().value(), QPoint(10, 10));
    EXPECT_TRUE(cardMenu.contains("Delete")) << "a card keeps its own menu";

    model.lists().setGroupingMode(LibraryLists::GroupingMode::Folder);
    grid->relayoutNow();
    const QRect folderSection = grid->sections().first().frame;
    EXPECT_EQ(rightClick(grid, folderSection.topLeft() + QPoint(8, 8)).first(), "Rename\u2026");

    model.lists().setViewMode(LibraryLists::ViewMode::Table);
    view->refreshNow();
    FlowTableView* table = view->table();
    table->relayoutNow();
    ASSERT_EQ(view->content(), HomeView::Content::Table);
    EXPECT_EQ(rightClick(table, table->headerCellRect(3).center()), page) << "a header cell without a menu";
    for (const FlowTableView::Item& item : table->items()) {
        if (item.kind != FlowTableView::ItemKind::SectionHeader)
            continue;
        const QStringList menu = rightClick(table, item.rect.topLeft() + QPoint(30, 10));
        if (item.folderID)
            EXPECT_EQ(menu.first(), "Open Folder");
        else
            EXPECT_EQ(menu, page) << item.title.toStdString();
    }
}

// Flows handed over from outside go to one library screen: the one on
// screen, not to every window's; the tour's demo is made only by a library
// on screen.
TEST_F(ViewFixture, OneLibraryOnScreenTakesAnImport)
{
    load();
    auto hidden = makeView();
    auto shown = makeView();
    shown->show();
    hand({makeFlow(QStringLiteral("Single")).snapshot()});
    EXPECT_EQ(hidden->importSheet(), nullptr);
    ASSERT_NE(shown->importSheet(), nullptr);
    shown->importSheet()->cancelButton()->click();
    settle();

    int evaluations = 0;
    hidden->tourEvaluate = [&] { ++evaluations; };
    post({{OnboardingNotifications::coachStepKey, 1}}, OnboardingNotifications::coachShowMeHowRequested);
    EXPECT_EQ(model.workflowCount(), 0) << "a library off screen makes no demo";
    EXPECT_EQ(evaluations, 0);

    // With no library on screen one of them still takes the flows.
    shown->hide();
    hand({makeFlow(QStringLiteral("A")).snapshot(), makeFlow(QStringLiteral("B")).snapshot()});
    EXPECT_EQ(model.workflowCount(), 2) << "added once";
}

// Flows handed over before any library screen is made (the desktop opened a
// file as the application started) are not lost: the first screen made
// offers them.
TEST_F(ViewFixture, TheFirstLibraryMadeTakesFlowsHandedBeforeIt)
{
    load();
    hand({makeFlow(QStringLiteral("Early")).snapshot()});
    auto view = makeView();
    ASSERT_NE(view->importSheet(), nullptr);
    EXPECT_EQ(view->importSheet()->nameLabel()->text(), "\"Early\"");
    view->importSheet()->importButton()->click();
    settle();
    EXPECT_EQ(model.workflowCount(), 1);
}

// The card's menu offers what the row's does, and a card the grid replaces
// while its delete question is open neither takes the question with it nor
// loses the answer.
TEST_F(ViewFixture, ACardMenuSurvivesItsCard)
{
    const WorkflowSnapshot snapshot = stored("Card");
    load();
    model.lists().setGroupingMode(LibraryLists::GroupingMode::Folder);
    auto view = makeView();
    view->show();
    view->refreshNow();
    view->grid()->relayoutNow();
    ASSERT_EQ(view->grid()->cards().size(), 1);
    QPointer<FlowCardView> card = view->grid()->cards().begin().value();
    QPointer<QMenu> menu = card->makeMenu();
    QStringList texts;
    for (QAction* action : menu->actions())
        texts << (action->isSeparator() ? "-" : action->text());
    EXPECT_EQ(texts, (QStringList{"New Folder with This Flow\u2026", "-", "Add to Favorites", "Make Active", "-",
                                  "Share\u2026", "-", "Delete"}));
    menu->actions().first()->trigger();
    ASSERT_NE(view->folderPopover(), nullptr);
    view->folderPopover()->createButton()->click();
    settle();
    ASSERT_EQ(model.folders().size(), 1);
    EXPECT_EQ(model.workflow(snapshot.id)->folderID(), model.folders().first()->id());

    // Asked for real: the question belongs to the window. While it is open
    // the grid replaces the card (a run starts); the answer still deletes.
    view->grid()->relayoutNow();
    card = view->grid()->cards().begin().value();
    menu = card->makeMenu();
    bool asked = false;
    QUuid run;
    int ticks = 0;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        if (!asked) {
            asked = true;
            EXPECT_EQ(box->parent(), view.get());
            run = runs.beginRun(snapshot.id);
            return;
        }
        // The relayout is queued; a card still there after long is a fault
        // the checks below report, not a hang.
        if (!card.isNull() && ++ticks < 2000)
            return;
        answer.stop();
        for (QAbstractButton* button : box->buttons())
            if (box->buttonRole(button) == QMessageBox::DestructiveRole)
                button->click();
    });
    answer.start(5);
    menu->actions().last()->trigger();
    answer.stop();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(card.isNull()) << "the running flow's card is another one";
    settle();
    EXPECT_EQ(model.workflow(snapshot.id), nullptr);
    runs.endRun(run);
    delete menu.data();
}

// Scrolled far away, the focused card is released: hiding it hands the focus
// to the next card, the scroll area scrolls back to that one and the grid
// places its cards again while the first placing is still releasing. Every
// card the grid keeps is alive and shown, and each released one goes once.
TEST_F(ViewFixture, ReleasingTheFocusedCardMayPlaceTheCardsAgain)
{
    for (int i = 0; i < 80; ++i)
        stored(QStringLiteral("Flow %1").arg(i), NodeTypeID::triggerSchedule);
    load();
    model.lists().setGroupingMode(LibraryLists::GroupingMode::Folder);
    // Before the view: its cards count their going until the view is gone.
    int destroyed = 0;
    auto view = makeView();
    view->show();
    view->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(view.get()));
    view->refreshNow();
    view->grid()->relayoutNow();
    QCoreApplication::processEvents();
    QScrollBar* bar = view->scrollArea()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 4 * FlowCardView::kHeight);

    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        bar->setValue(0);
        const QHash<QString, FlowCardView*> top = view->grid()->cards();
        ASSERT_FALSE(top.isEmpty());
        FlowCardView* first = *std::min_element(top.cbegin(), top.cend(), [](FlowCardView* a, FlowCardView* b) {
            return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x());
        });
        first->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), first);
        for (FlowCardView* card : top)
            QObject::connect(card, &QObject::destroyed, [&destroyed] { ++destroyed; });

        bar->setValue(bar->maximum());
        for (FlowCardView* card : view->grid()->cards()) {
            EXPECT_TRUE(card->isVisible());
            EXPECT_EQ(card->parentWidget(), view->grid());
        }
        QWidget* focused = QApplication::focusWidget();
        if (auto* card = qobject_cast<FlowCardView*>(focused))
            EXPECT_TRUE(view->grid()->cards().values().contains(card)) << "the focus is on a kept card";
        settle();
    }
    EXPECT_GT(destroyed, 0);
}

// The table's status dots and Open buttons say what they are, to the pointer
// and to assistive technology, which sees each header and row.
TEST_F(ViewFixture, TheTablesDotsButtonsAndRowsAreLabelled)
{
    const WorkflowSnapshot filed = stored("Filed", NodeTypeID::triggerSchedule, true);
    stored("Loose", NodeTypeID::triggerSchedule);
    load();
    model.createFolder(QStringLiteral("Racing"), FlowFolder::defaultColorHex, {filed.id});
    settle();
    model.lists().setGroupingMode(LibraryLists::GroupingMode::Folder);
    FlowTableView table(env, {});
    table.resize(1000, 600);
    table.show();
    table.relayoutNow();

    QStringList expected;
    for (const FlowTableView::Item& item : table.items()) {
        if (item.kind == FlowTableView::ItemKind::Row) {
            const QString status = item.flow->id() == filed.id ? "Active" : "Draft";
            EXPECT_EQ(table.toolTipAt(table.statusDotRect(item).center()), status);
            EXPECT_TRUE(table.toolTipAt(item.rect.center()).isEmpty());
            expected << item.flow->name() + "|" + status;
        } else if (item.kind == FlowTableView::ItemKind::SectionHeader) {
            if (item.folderID)
                EXPECT_EQ(table.toolTipAt(table.openButtonRect(item).center()), "Open Racing");
            expected << item.title + (item.folderID ? "|Open Racing" : "");
        }
    }
    EXPECT_EQ(expected, (QStringList{"Racing|Open Racing", "Filed|Active", "Ungrouped", "Loose|Draft"}));

    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&table);
    ASSERT_NE(access, nullptr);
    QStringList seen;
    for (int i = 0; i < access->childCount(); ++i) {
        QAccessibleInterface* element = access->child(i);
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->parent(), access);
        EXPECT_EQ(access->indexOfChild(element), i);
        QString line = element->text(QAccessible::Name);
        if (element->childCount() == 1) {
            QAccessibleInterface* piece = element->child(0);
            EXPECT_EQ(piece->parent(), element);
            EXPECT_EQ(piece->role(), element->role() == QAccessible::ListItem ? QAccessible::StaticText
                                                                              : QAccessible::Button);
            EXPECT_TRUE(element->rect().contains(piece->rect()));
            line += "|" + piece->text(QAccessible::Name);
        }
        seen << line;
    }
    EXPECT_EQ(seen, expected);
    model.lists().setGroupingMode(LibraryLists::GroupingMode::Trigger);
    table.relayoutNow();
    EXPECT_EQ(access->childCount(), 3) << "a trigger group's header and two rows";
}

}  // namespace

namespace libraryviews_test {

// Counts the paint events of the widgets it watches.
struct PaintCounter : QObject {
    QHash<const QObject*, int> paints;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints[watched];
        return false;
    }
    void watchCards(const ClusterGridView& grid)
    {
        for (FlowCardView* card : grid.cards())
            card->installEventFilter(this);
    }
};

// The union of the areas a widget was asked to paint.
struct PaintedArea : QObject {
    QRegion area;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            area += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

// The posted layouts and the repaints they asked for, delivered.
void deliverPaints()
{
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

FlowCardView* cardOf(const ClusterGridView& grid, const QUuid& id)
{
    for (FlowCardView* card : grid.cards())
        if (card->workflow().id() == id)
            return card;
    return nullptr;
}

}  // namespace libraryviews_test

std::unique_ptr<HomeView> ViewFixture::showSixFlowsByFolder(QList<QUuid>& ids)
{
    for (int i = 0; i < 6; ++i)
        ids << stored(QStringLiteral("Flow %1").arg(i), NodeTypeID::triggerWebhook, true).id;
    load();
    model.lists().setGroupingMode(LibraryLists::GroupingMode::Folder);
    auto view = makeView();
    view->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    libraryviews_test::deliverPaints();
    return view;
}

// A run's progress redraws the running flow's card alone and lays nothing
// out; a run of a flow the grid does not show redraws no card. Starting and
// ending moves the card in and out of "Running now", a new arrangement.
TEST_F(ViewFixture, ARunRedrawsOnlyTheCardsItChanges)
{
    using namespace libraryviews_test;
    const QList<QUuid> ids = loadScheduleFlows(6);
    auto view = makeView();
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    deliverPaints();
    ClusterGridView& grid = *view->grid();
    ASSERT_EQ(grid.cards().size(), 6);

    const QUuid run = runs.beginRun(ids[0]);
    deliverPaints();
    ASSERT_EQ(grid.sections().first().cluster.title, "Running now");
    FlowCardView* running = cardOf(grid, ids[0]);
    ASSERT_TRUE(running);
    EXPECT_EQ(running->statusLabel(), "Running");

    PaintCounter counter;
    counter.watchCards(grid);
    const int layouts = grid.layoutCount();
    runs.updateProgress(run, QUuid::createUuid(), NodeExecutionStatus::running());
    deliverPaints();
    EXPECT_EQ(grid.layoutCount(), layouts) << "progress arranges nothing anew";
    EXPECT_GE(counter.paints.value(running), 1) << "its pipeline moved on";
    for (FlowCardView* card : grid.cards())
        if (card != running)
            EXPECT_EQ(counter.paints.value(card), 0) << card->workflow().name().toStdString();

    runs.endRun(run);
    deliverPaints();
    ASSERT_TRUE(cardOf(grid, ids[0]));
    EXPECT_EQ(cardOf(grid, ids[0])->statusLabel(), "Active") << "at once";
    EXPECT_EQ(grid.sections().first().cluster.title, "Running now") << "for a few seconds yet";
    scheduler.advance(HomeViewModel::kRunningSectionLinger);
    deliverPaints();
    EXPECT_NE(grid.sections().first().cluster.title, "Running now");
    ASSERT_TRUE(cardOf(grid, ids[0]));
    EXPECT_EQ(cardOf(grid, ids[0])->statusLabel(), "Active");

    // Only Flow 3 is shown; Flow 0 runs and stops unseen.
    model.lists().setSearchText("Flow 3");
    deliverPaints();
    ASSERT_EQ(grid.cards().size(), 1);
    FlowCardView* shown = cardOf(grid, ids[3]);
    ASSERT_TRUE(shown);
    counter.paints.clear();
    counter.watchCards(grid);
    const QUuid unseen = runs.beginRun(ids[0]);
    runs.updateProgress(unseen, QUuid::createUuid(), NodeExecutionStatus::running());
    deliverPaints();
    runs.endRun(unseen);
    deliverPaints();
    EXPECT_EQ(counter.paints.value(shown), 0);
    EXPECT_EQ(shown->statusLabel(), "Active");
}

// "New Folder with This Flow…" from a card's menu files the flow in the new
// folder, in the library and in the store.
TEST_F(ViewFixture, NewFolderWithThisFlowFilesTheFlow)
{
    const WorkflowSnapshot a = stored("A");
    stored("B");
    load();
    model.lists().setGroupingMode(LibraryLists::GroupingMode::Folder);
    auto view = makeView();
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    libraryviews_test::deliverPaints();
    FlowCardView* card = libraryviews_test::cardOf(*view->grid(), a.id);
    ASSERT_TRUE(card);
    std::unique_ptr<QMenu> menu(card->makeMenu());
    ASSERT_EQ(menu->actions().first()->text(), "New Folder with This Flow\u2026");
    menu->actions().first()->trigger();
    ASSERT_TRUE(view->folderPopover());
    view->folderPopover()->nameField()->setText(QStringLiteral("Clients"));
    view->folderPopover()->createButton()->click();
    settle();
    ASSERT_EQ(model.folders().size(), 1);
    const QUuid folder = model.folders().first()->id();
    EXPECT_EQ(model.workflow(a.id)->folderID(), folder) << "in the library";
    auto snapshots = store.loadAllSnapshots();
    ASSERT_TRUE(snapshots);
    for (const WorkflowSnapshot& snapshot : *snapshots)
        EXPECT_EQ(snapshot.folderID, snapshot.id == a.id ? std::optional<QUuid>(folder) : std::nullopt)
            << snapshot.name.toStdString();
}

// A flow fed a stream of short runs (a busy webhook) moves the cards once
// when it joins "Running now" and once when it leaves, a few seconds after its
// last run; in between every card keeps its place, so a click lands on the
// card that was aimed at.
TEST_F(ViewFixture, CardsMoveOncePerBurstOfRuns)
{
    using namespace libraryviews_test;
    QList<QUuid> ids;
    for (int i = 0; i < 6; ++i)
        ids << stored(QStringLiteral("Flow %1").arg(i), NodeTypeID::triggerWebhook, true).id;
    load();
    model.createFolder(QStringLiteral("Work"), FlowFolder::defaultColorHex, {ids[1], ids[2]});
    settle();
    model.lists().setGroupingMode(LibraryLists::GroupingMode::Folder);
    auto view = makeView();
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    deliverPaints();
    ClusterGridView& grid = *view->grid();
    const auto places = [&grid] {
        QStringList shown;
        for (const ClusterGridView::Section& section : grid.sections())
            for (const auto& [key, place] : section.cards)
                shown << QStringLiteral("%1 %2,%3").arg(key).arg(place.x()).arg(place.y());
        return shown;
    };
    const QStringList resting = places();

    QUuid run = runs.beginRun(ids[0]);
    deliverPaints();
    ASSERT_EQ(grid.sections().first().cluster.title, "Running now");
    const QStringList running = places();
    EXPECT_NE(running, resting);
    for (int i = 0; i < 30; ++i) {
        scheduler.advance(0.03);
        runs.endRun(run);
        deliverPaints();
        EXPECT_EQ(places(), running) << "after run " << i;
        scheduler.advance(0.05);
        run = runs.beginRun(ids[0]);
        deliverPaints();
        EXPECT_EQ(places(), running) << "at run " << i + 1;
    }
    runs.endRun(run);
    scheduler.advance(HomeViewModel::kRunningSectionLinger - 0.1);
    deliverPaints();
    EXPECT_EQ(places(), running);
    scheduler.advance(0.1);
    deliverPaints();
    EXPECT_EQ(places(), resting) << "the burst is over";
}

// New run figures of one flow repaint its row, not the table; a sort by runs
// that moves rows repaints the rows that moved.
TEST_F(ViewFixture, TheTableRepaintsTheRowsWhoseFiguresChanged)
{
    using namespace libraryviews_test;
    const QList<QUuid> ids = loadScheduleFlows(5);
    FlowTableView table(env, {});
    table.resize(1000, 600);
    table.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&table));
    deliverPaints();
    const auto rowOf = [&](const QUuid& id) {
        for (const auto& item : table.items())
            if (item.kind == FlowTableView::ItemKind::Row && item.flow && item.flow->id() == id)
                return item.rect;
        return QRect();
    };
    const QRect row = rowOf(ids[2]);
    ASSERT_FALSE(row.isNull());

    PaintedArea painted;
    table.installEventFilter(&painted);
    addRun(ids[2], QStringLiteral("failed"), 1);
    load();
    deliverPaints();
    EXPECT_EQ(table.runsText(*model.workflow(ids[2])), "1 run");
    EXPECT_FALSE(painted.area.isEmpty()) << "the row reads differently";
    EXPECT_TRUE(painted.area.subtracted(row).isEmpty()) << "only that row";

    // Sorted by runs, the flow with a run moves to the top: the rows between
    // its old and new place read differently now.
    model.lists().setSortField(LibraryLists::SortField::Runs);
    model.lists().setSortAscending(false);
    deliverPaints();
    painted.area = {};
    addRun(ids[4], QStringLiteral("success"), 2);
    addRun(ids[4], QStringLiteral("success"), 3);
    load();
    deliverPaints();
    EXPECT_LT(rowOf(ids[4]).top(), rowOf(ids[2]).top()) << "two runs before one";
    EXPECT_TRUE(QRegion(rowOf(ids[4])).subtracted(painted.area).isEmpty());
    EXPECT_TRUE(QRegion(rowOf(ids[2])).subtracted(painted.area).isEmpty());
}

namespace libraryviews_test {

// Where each flow is in the list, as the screen sees it.
QStringList placesIn(const NearViewList& list)
{
    QStringList shown;
    for (const auto& [id, place] : list.flowPlaces())
        shown << QStringLiteral("%1 %2,%3").arg(uuidText(id)).arg(place.x()).arg(place.y());
    return shown;
}

void pointerEnters(QWidget& widget)
{
    QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(20, 20));
    QCoreApplication::sendEvent(&widget, &enter);
}

void pointerLeaves(QWidget& widget)
{
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&widget, &leave);
}

}  // namespace libraryviews_test

// While the pointer is over the cards or the rows, nothing moves under it:
// a flow starting to run (which joins "Running now" above) and new run
// figures (which a sort by runs would reorder) wait, while the flow's status
// shows at once; once the pointer leaves, the list lays them out. In cards
// and table, grouped by trigger and by folder.
TEST_F(ViewFixture, NothingMovesUnderThePointer)
{
    using namespace libraryviews_test;
    QList<QUuid> ids;
    for (int i = 0; i < 8; ++i)
        ids << stored(QStringLiteral("Flow %1").arg(i), NodeTypeID::triggerWebhook, true).id;
    load();
    model.createFolder(QStringLiteral("Work"), FlowFolder::defaultColorHex, {ids[1], ids[2]});
    settle();
    model.lists().setSortField(LibraryLists::SortField::Runs);
    model.lists().setSortAscending(false);
    auto view = makeView();
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));

    using Mode = LibraryLists::ViewMode;
    using Grouping = LibraryLists::GroupingMode;
    const std::pair<Mode, Grouping> cases[] = {{Mode::Card, Grouping::Trigger},
                                               {Mode::Card, Grouping::Folder},
                                               {Mode::Table, Grouping::Trigger},
                                               {Mode::Table, Grouping::Folder}};
    double runStart = 10;
    // A flow of its own each time: one that ran a few seconds ago would
    // linger longer.
    const QUuid starters[] = {ids[3], ids[4], ids[5], ids[7]};
    for (qsizetype i = 0; i < 4; ++i) {
        const auto& [mode, grouping] = cases[i];
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(int(mode)).arg(int(grouping)).toStdString());
        model.lists().setViewMode(mode);
        model.lists().setGroupingMode(grouping);
        deliverPaints();
        NearViewList& list = mode == Mode::Card ? static_cast<NearViewList&>(*view->grid())
                                                : static_cast<NearViewList&>(*view->table());
        const QStringList resting = placesIn(list);
        ASSERT_FALSE(resting.isEmpty());

        pointerEnters(list);
        const QUuid flow = starters[i];
        const QUuid run = runs.beginRun(flow);
        deliverPaints();
        EXPECT_EQ(placesIn(list), resting) << "it joins Running now once the pointer leaves";
        EXPECT_EQ(model.status(*model.workflow(flow)), FlowStatus::Running);
        if (mode == Mode::Card) {
            ASSERT_TRUE(cardOf(*view->grid(), flow));
            EXPECT_EQ(cardOf(*view->grid(), flow)->statusLabel(), "Running") << "in its place";
        }
        runs.endRun(run);
        addRun(ids[6], QStringLiteral("success"), runStart++);
        model.scheduleActivityRefresh();
        scheduler.advance(0.5);
        settle();
        deliverPaints();
        ASSERT_EQ(model.runCounts().value(ids[6]), i + 1);
        EXPECT_EQ(placesIn(list), resting) << "the sort by runs waits too";

        pointerLeaves(list);
        deliverPaints();
        const QStringList moved = placesIn(list);
        EXPECT_NE(moved, resting);
        EXPECT_TRUE(model.runningIDs().contains(flow));
        ASSERT_FALSE(list.flowPlaces().isEmpty());
        EXPECT_EQ(list.flowPlaces().first().first, flow) << "under Running now";

        scheduler.advance(HomeViewModel::kRunningSectionLinger);
        deliverPaints();
        EXPECT_FALSE(model.runningIDs().contains(flow));
    }
}

// Nothing moves under a held press or a held drag either, whatever the
// window system says of the pointer meanwhile (it may tell the list the
// pointer left once a drag takes it): a flow that joins "Running now" while a
// card is pressed, or while a card is dragged onto another to make a folder,
// waits until the press or the drag is over, so the drop lands on the card
// that was under the dragged one.
TEST_F(ViewFixture, NothingMovesUnderAHeldPressOrDrag)
{
    using namespace libraryviews_test;
    QList<QUuid> ids;
    auto view = showSixFlowsByFolder(ids);
    ClusterGridView& grid = *view->grid();
    const QStringList resting = placesIn(grid);
    const auto centreOf = [&grid](const QUuid& flow) {
        for (const auto& [id, place] : grid.flowPlaces())
            if (id == flow)
                return place.center();
        return QPoint();
    };

    // A press on a card, with no word of the pointer entering.
    FlowCardView* pressed = cardOf(grid, ids[2]);
    ASSERT_TRUE(pressed);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 20), pressed->mapToGlobal(QPointF(20, 20)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pressed, &press);
    QUuid run = runs.beginRun(ids[5]);
    deliverPaints();
    EXPECT_EQ(placesIn(grid), resting) << "held while the button is down";
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(20, 20), pressed->mapToGlobal(QPointF(20, 20)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pressed, &release);
    deliverPaints();
    EXPECT_NE(placesIn(grid), resting) << "laid out at the release";
    ASSERT_EQ(grid.flowPlaces().first().first, ids[5]);
    runs.endRun(run);
    scheduler.advance(HomeViewModel::kRunningSectionLinger);
    deliverPaints();
    ASSERT_EQ(placesIn(grid), resting);

    // A card dragged onto another: the pointer "leaves" as the drag takes it,
    // and a burst moves a flow into "Running now" while the card is held.
    const QUuid dragged = ids[0];
    const QUuid target = ids[3];
    const QPoint aim = centreOf(target);
    pointerEnters(grid);
    model.setDraggingWorkflowID(dragged);
    pointerLeaves(grid);
    ASSERT_EQ(grid.dropTargetAt(aim, dragged)->card, target);
    run = runs.beginRun(ids[4]);
    deliverPaints();
    EXPECT_EQ(placesIn(grid), resting) << "held while the drag lasts";
    const auto landing = grid.dropTargetAt(aim, dragged);
    ASSERT_TRUE(landing);
    EXPECT_EQ(landing->card, target) << "the drop lands on the card that was under the dragged one";
    model.setDraggingWorkflowID(std::nullopt);
    deliverPaints();
    EXPECT_NE(placesIn(grid), resting) << "laid out once the drag is over";
    EXPECT_EQ(grid.flowPlaces().first().first, ids[4]);
    runs.endRun(run);
}

// Nothing moves while the user reaches for a card either: a flow that joins
// "Running now" (a 5-second schedule's first run) while the pointer moves
// over the window towards the list, not yet over it, waits until the pointer
// has rested for a moment; a pause shorter than that holds on. The user's
// own changes (a search) lay out at once meanwhile.
TEST_F(ViewFixture, NothingMovesWhileThePointerReachesForTheList)
{
    using namespace libraryviews_test;
    QList<QUuid> ids;
    auto view = showSixFlowsByFolder(ids);
    ClusterGridView& grid = *view->grid();
    const QStringList resting = placesIn(grid);
    // Over the search field, above the list: the window hears of the move.
    const auto pointerMoves = [&view](int step) {
        QWidget* field = view->searchField();
        const QPointF at = field->mapTo(view.get(), QPointF(10 + step, field->height() / 2));
        QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view->windowHandle(), &move);
    };

    pointerMoves(0);
    ASSERT_FALSE(grid.isPointerOver());
    const QUuid run = runs.beginRun(ids[5]);
    deliverPaints();
    EXPECT_EQ(placesIn(grid), resting) << "held while the pointer moves towards the list";
    scheduler.advance(0.6 * LayoutHold::kIdleLand);
    pointerMoves(20);
    scheduler.advance(0.6 * LayoutHold::kIdleLand);
    deliverPaints();
    EXPECT_EQ(placesIn(grid), resting) << "a short pause holds on";

    model.lists().setSearchText(QStringLiteral("Flow 2"));
    deliverPaints();
    ASSERT_EQ(grid.flowPlaces().size(), 1) << "the user's search lays out at once";
    model.lists().setSearchText({});
    deliverPaints();
    EXPECT_EQ(placesIn(grid), resting) << "without the run's change";

    scheduler.advance(0.5 * LayoutHold::kIdleLand);
    deliverPaints();
    EXPECT_NE(placesIn(grid), resting) << "laid out once the pointer has rested";
    ASSERT_FALSE(grid.flowPlaces().isEmpty());
    EXPECT_EQ(grid.flowPlaces().first().first, ids[5]) << "under Running now";
    runs.endRun(run);
}

// The place the user left is the place they come back to: scrolled down the
// library, the user opens a flow (the library hides) while runs move a flow
// into "Running now" above; back in the library, once its load has landed,
// the flow that was at the top of the view is where it was, and stays there
// when the section goes again. Scrolling by hand sets a new place.
TEST_F(ViewFixture, TheLibraryKeepsTheUsersPlaceAfterBack)
{
    using namespace libraryviews_test;
    QList<QUuid> ids;
    for (int i = 0; i < 60; ++i)
        ids << stored(QStringLiteral("Flow %1").arg(i, 2, 10, QLatin1Char('0')), NodeTypeID::triggerWebhook, true).id;
    load();
    auto view = makeView();
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    deliverPaints();

    for (const LibraryLists::ViewMode mode : {LibraryLists::ViewMode::Card, LibraryLists::ViewMode::Table}) {
        SCOPED_TRACE(int(mode));
        // Flows of their own each time: one that ran a few seconds ago would
        // linger longer.
        const qsizetype first = mode == LibraryLists::ViewMode::Card ? 0 : 2;
        model.lists().setViewMode(mode);
        view->finishTransitions();
        deliverPaints();
        const NearViewList& list = mode == LibraryLists::ViewMode::Card
                                       ? static_cast<const NearViewList&>(*view->grid())
                                       : static_cast<const NearViewList&>(*view->table());
        QScrollBar* bar = view->scrollArea()->verticalScrollBar();
        ASSERT_GT(bar->maximum(), 900);
        bar->setValue(700);
        deliverPaints();
        // The first flow at least partly in view, and where it shows.
        const auto top = [&]() -> std::pair<QUuid, int> {
            const int origin = list.mapTo(view->scrollArea()->widget(), QPoint()).y();
            for (const auto& [id, place] : list.flowPlaces())
                if (origin + place.bottom() >= bar->value())
                    return {id, origin + place.top() - bar->value()};
            return {};
        };
        // How far below the view's top a flow shows.
        const auto offsetOf = [&](const QUuid& flow) -> std::optional<int> {
            const int origin = list.mapTo(view->scrollArea()->widget(), QPoint()).y();
            for (const auto& [id, place] : list.flowPlaces())
                if (id == flow)
                    return origin + place.top() - bar->value();
            return std::nullopt;
        };
        const std::pair<QUuid, int> left = top();
        ASSERT_FALSE(left.first.isNull());

        view->hide();
        const QUuid run = runs.beginRun(ids[first]);
        deliverPaints();
        view->show();
        settle();
        deliverPaints();
        ASSERT_TRUE(model.runningIDs().contains(ids[first]));
        ASSERT_EQ(list.flowPlaces().first().first, ids[first]) << "Running now opened above";
        EXPECT_EQ(offsetOf(left.first), left.second);

        runs.endRun(run);
        scheduler.advance(HomeViewModel::kRunningSectionLinger);
        deliverPaints();
        ASSERT_FALSE(model.runningIDs().contains(ids[first]));
        EXPECT_EQ(offsetOf(left.first), left.second) << "and stays when it shuts";

        bar->setValue(300);
        deliverPaints();
        const std::pair<QUuid, int> scrolled = top();
        runs.endRun(runs.beginRun(ids[first + 1]));
        deliverPaints();
        EXPECT_EQ(offsetOf(scrolled.first), scrolled.second);
        scheduler.advance(HomeViewModel::kRunningSectionLinger);
        deliverPaints();
        bar->setValue(0);
        deliverPaints();
    }
}

// The page scrolls only as far as what it shows: the pages not on show (the
// first-run screen takes most of the height, a long table) give it no
// height of their own.
TEST_F(ViewFixture, OnlyThePageOnShowGivesTheLibraryItsHeight)
{
    auto view = makeView();
    view->resize(1100, 700);
    view->show();
    settle();
    EXPECT_EQ(view->content(), HomeView::Content::Empty);
    // The first-run screen fills the rest of the page, and no more.
    for (const int height : {700, 900}) {
        view->resize(1100, height);
        view->refreshNow();
        settle();
        const int shown = view->scrollArea()->viewport()->height();
        EXPECT_EQ(view->scrollArea()->verticalScrollBar()->maximum(), 0) << height;
        EXPECT_GT(view->emptyState()->height(), shown * 3 / 4) << height;
    }
    for (int i = 0; i < 40; ++i)
        stored(QStringLiteral("Flow %1").arg(i, 2, 10, QLatin1Char('0')));
    load();
    model.lists().setViewMode(LibraryLists::ViewMode::Table);
    view->refreshNow();
    settle();
    ASSERT_EQ(view->content(), HomeView::Content::Table);
    EXPECT_GT(view->scrollArea()->verticalScrollBar()->maximum(), 0) << "forty rows scroll";

    // One search hit in the cards: nothing to scroll to.
    model.lists().setViewMode(LibraryLists::ViewMode::Card);
    model.lists().setSearchText(QStringLiteral("Flow 07"));
    view->refreshNow();
    settle();
    ASSERT_EQ(view->content(), HomeView::Content::Cards);
    EXPECT_EQ(view->scrollArea()->verticalScrollBar()->maximum(), 0);
    EXPECT_FALSE(view->scrollArea()->verticalScrollBar()->isVisible());
    for (const int height : {600, 900}) {
        view->resize(1100, height);
        settle();
        EXPECT_EQ(view->scrollArea()->verticalScrollBar()->maximum(), 0) << height;
    }
}

// The question before a flow is deleted reads as a sentence or two, not a
// narrow column: the box sizes itself to its widest line and the question
// wraps at any width.
TEST(DeleteQuestionTest, TheQuestionIsWideEnoughToReadInTwoLines)
{
    QWidget window;
    window.resize(900, 600);
    window.show();
    const QString message = QStringLiteral(
        "Are you sure you want to delete \"Nightly report of the shared folder\"? This cannot be undone.");
    int width = 0;
    int lines = 0;
    QTimer::singleShot(0, &window, [&] {
        auto* box = window.findChild<QMessageBox*>();
        ASSERT_TRUE(box);
        width = box->width();
        box->grab().save(screensDir() + "/library-delete-question.png");
        for (QLabel* label : box->findChildren<QLabel*>()) {
            if (label->text() != message)
                continue;
            const QFontMetrics metrics(label->font());
            lines = metrics.boundingRect(QRect(0, 0, label->width(), 10000), Qt::TextWordWrap, message).height()
                / metrics.lineSpacing();
        }
        box->reject();
    });
    EXPECT_FALSE(askToDelete(&window, QStringLiteral("Delete Flow"), message));
    EXPECT_GE(width, kQuestionWidth);
    EXPECT_GE(lines, 1);
    EXPECT_LE(lines, 2);
}

// The folder's colours are one choice the keys reach, as a row of radio
// buttons: Tab from the name comes to the chosen colour and shows the ring
// there, the arrows move the choice and the ring along the row, and Tab
// goes on past the row to the buttons.
TEST_F(ViewFixture, TheFolderColoursAreReachedAndChosenFromTheKeys)
{
    KeyboardFocusRing ring(*qApp);
    const WorkflowSnapshot a = stored("A");
    load();
    auto view = makeView();
    view->show();
    view->startNewFolder({a.id});
    FolderNamingPopover* popover = view->folderPopover();
    ASSERT_NE(popover, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
    const QList<QToolButton*> swatches = popover->swatches();
    const auto chosen = [&] {
        for (qsizetype i = 0; i < swatches.size(); ++i)
            if (swatches[i]->property("colorHex").toString() == popover->selectedColor())
                return i;
        return qsizetype(-1);
    };
    const qsizetype first = chosen();
    ASSERT_GE(first, 0);
    ASSERT_LT(first + 1, swatches.size());
    ASSERT_EQ(QApplication::focusWidget(), popover->nameField());

    QTest::keyClick(popover->nameField(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), swatches[first]) << "Tab comes to the chosen colour";
    EXPECT_EQ(ring.ringedWidget(), swatches[first]);

    QTest::keyClick(swatches[first], Qt::Key_Right);
    EXPECT_EQ(chosen(), first + 1);
    EXPECT_EQ(QApplication::focusWidget(), swatches[first + 1]);
    EXPECT_EQ(ring.ringedWidget(), swatches[first + 1]) << "the ring moves with the choice";
    QTest::keyClick(swatches[first + 1], Qt::Key_Left);
    EXPECT_EQ(chosen(), first);

    QTest::keyClick(swatches[first], Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), popover->cancelButton()) << "one stop for the row, then the buttons";
    popover->cancelButton()->click();
}

// The category legend keeps every chip whole: beside the title where the
// row holds both, on a line of its own under it where it does not (a large
// scale on a small screen), and where even that line is short its chips end
// their titles in "…" and say them whole in their tooltips.
TEST_F(ViewFixture, TheLegendsChipsAreNeverCut)
{
    stored("One", NodeTypeID::triggerSchedule, true);
    load();
    auto view = makeView();
    view->show();
    view->refreshNow();
    LegendView* legend = view->legend();
    QWidget* block = legend->parentWidget();
    const auto settleLayout = [&](int width) {
        view->resize(width, 800);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    };
    const auto chipsWhole = [&] {
        for (const auto& [category, title] : LegendView::chips()) {
            QAbstractButton* chip = legend->chip(category);
            if (chip->width() < chip->sizeHint().width())
                return false;
            if (chip->mapTo(view.get(), QPoint(chip->width(), 0)).x() > view->width())
                return false;
        }
        return true;
    };

    settleLayout(1100);
    EXPECT_TRUE(chipsWhole());
    EXPECT_GT(legend->x(), 0) << "beside the title";
    const int besideHeight = block->height();

    settleLayout(700);
    EXPECT_TRUE(chipsWhole()) << "the Utilities chip was cut here";
    EXPECT_EQ(legend->x(), 0) << "under the title";
    EXPECT_GT(block->height(), besideHeight);

    settleLayout(380);
    QAbstractButton* utilities = legend->chip(NodeCategory::Utility);
    EXPECT_LE(utilities->mapTo(view.get(), QPoint(utilities->width(), 0)).x(), view->width());
    if (utilities->width() < utilities->sizeHint().width())
        EXPECT_TRUE(utilities->toolTip().startsWith(QStringLiteral("Utilities"))) << "the whole title, in the tooltip";
    EXPECT_EQ(utilities->accessibleName(), "Utilities");

    settleLayout(1100);
    EXPECT_GT(legend->x(), 0) << "back beside the title";
    EXPECT_EQ(block->height(), besideHeight);
}
