// The library's screens rendered offscreen as a person sees them: cards by
// trigger and by folder (light and dark), a card under a drag, the table with
// a running flow and a collapsed section, an open folder, no search results,
// the import sheet (alone, and asking about a second flow over the first),
// the folder popover and the empty screen in the middle of
// a spin.
#include "ui/library/clustergridview.h"
#include "ui/library/flowfileimport.h"
#include "ui/library/flowtableview.h"
#include "ui/library/homeemptystateview.h"
#include "ui/library/homeview.h"
#include "ui/library/homeviewmodel.h"
#include "ui/library/librarysheets.h"
#include "ui/library/librarystoreworker.h"

#include "catalog/builtinnodetypes.h"
#include "catalog/nodetypeids.h"
#include "catalog/nodetyperegistry.h"
#include "engine/runregistry.h"
#include "model/flowfolder.h"
#include "model/workflow.h"
#include "platform/notificationcenter.h"
#include "store/databasemanager.h"
#include "store/executionstore.h"
#include "store/workflowsharer.h"
#include "store/workflowstore.h"
#include "ui/common/approuter.h"

#include "libraryfixture.h"
#include "support/screenprobe.h"
#include "support/screensdir.h"
#include "support/screenspalette.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

struct Screens : LibraryWindowFixture {
    QUuid running;
    QUuid work;

    // A small library a person might have after a week.
    void fill()
    {
        struct Flow {
            const char* name;
            QString trigger;
            QStringList nodes;
            bool enabled;
            int runs;
            int failed;
        };
        const Flow flows[] = {
            {"Sort downloads", NodeTypeID::triggerFileChanged, {NodeTypeID::actionCopyToClipboard}, true, 42, 0},
            {"Nightly backup", NodeTypeID::triggerSchedule, {NodeTypeID::actionCopyToClipboard}, true, 18, 2},
            {"Invoice intake", NodeTypeID::triggerWebhook, {NodeTypeID::actionCopyToClipboard}, true, 7, 0},
            {"Rename screenshots", NodeTypeID::triggerFileChanged, {}, false, 0, 0},
            {"Weekly report", NodeTypeID::triggerSchedule, {NodeTypeID::actionCopyToClipboard}, false, 3, 0},
            {"Clipboard cleaner", QString(), {NodeTypeID::actionCopyToClipboard}, true, 120, 1},
        };
        QList<QUuid> ids;
        for (const Flow& f : flows) {
            Workflow flow = makeFlow(QString::fromUtf8(f.name));
            if (!f.trigger.isEmpty())
                flow.addNode(f.trigger, QPointF(0, 0));
            for (qsizetype i = 0; i < f.nodes.size(); ++i)
                flow.addNode(f.nodes[i], QPointF(200 * (i + 1), 0));
            flow.setEnabled(f.enabled);
            flow.setUpdatedAt(clock.now().addSecs(-3600 * (ids.size() * 7 + 2)));
            EXPECT_TRUE(store.save(flow.snapshot()));
            ids << flow.id();
            auto session = database.session();
            for (int r = 0; r < f.runs; ++r) {
                auto insert = session->prepare(QStringLiteral(
                    "INSERT INTO executions (id, workflow_id, start_time, status) VALUES (?1, ?2, ?3, ?4)"));
                insert->bindId(1, QUuid::createUuid()).bindId(2, flow.id()).bindDouble(3, r).bindText(
                    4, r < f.failed ? QStringLiteral("failed") : QStringLiteral("success"));
                EXPECT_TRUE(insert->run());
            }
        }
        load();
        model.toggleFavorite(ids[2]);
        model.createFolder(QStringLiteral("Work"), QStringLiteral("#A66BFF"), {ids[1], ids[4]});
        model.createFolder(QStringLiteral("Home"), QStringLiteral("#48DBAA"), {ids[0]});
        model.createFolder(QStringLiteral("Someday"), QStringLiteral("#FF9F43"), {});
        settle();
        work = model.folders().first()->id();
        running = ids[0];
        // Looked at an hour after it was tidied.
        clock.advance(3600);
    }

    QImage shoot(QWidget& widget, bool dark)
    {
        widget.setPalette(windowPalette(dark));
        widget.setAutoFillBackground(true);
        widget.show();
        QCoreApplication::sendPostedEvents();
        // Laid out until the scroll bar and the sizes have settled.
        for (int pass = 0; pass < 3; ++pass) {
            QCoreApplication::sendPostedEvents();
            if (auto* view = qobject_cast<HomeView*>(&widget)) {
                view->finishTransitions();
                view->refreshNow();
                view->grid()->relayoutNow();
                view->table()->relayoutNow();
            }
            QCoreApplication::processEvents();
        }
        return widget.grab().toImage();
    }
    // At a scale other than 1 (QT_SCALE_FACTOR) the pictures say which.
    void save(const QImage& image, const QString& name)
    {
        EXPECT_FALSE(image.isNull());
        const qreal scale = image.devicePixelRatio();
        const QString suffix = scale == 1 ? QString() : QStringLiteral("-scale-%1").arg(scale);
        EXPECT_TRUE(image.save(screensDir() + "/library-" + name + suffix + ".png")) << name.toStdString();
    }
    // Saves the screen's picture and checks its ground follows the
    // appearance with something drawn on it.
    QImage check(const QImage& image, const QString& name, bool dark)
    {
        save(image, name);
        screenprobe::expectScreen(image, dark, name);
        return image;
    }
    // Every card on the screen shows its flow: letters and the trigger's
    // mark inside the card's frame.
    void expectCardsDrawn(const QImage& image, HomeView& view, const QString& name)
    {
        const QHash<QString, FlowCardView*> cards = view.grid()->cards();
        EXPECT_FALSE(cards.isEmpty()) << name.toStdString();
        for (FlowCardView* card : cards) {
            if (!card->isVisible() || !card->visibleRegion().boundingRect().contains(card->rect()))
                continue;
            EXPECT_GT(screenprobe::inkPixels(image, screenprobe::rectOf(image, view, *card), 40), 40)
                << name.toStdString();
        }
    }
    // A visible label of the screen whose text is `text`.
    static QLabel* label(QWidget& screen, const QString& text)
    {
        for (QLabel* label : screen.findChildren<QLabel*>())
            if (label->isVisible() && label->text() == text)
                return label;
        return nullptr;
    }
};

TEST_F(Screens, LibraryScreens)
{
    fill();
    const QUuid run = runs.beginRun(running);
    for (bool dark : {false, true}) {
        HomeView view(env, types, router, nullptr);
        view.resize(1180, 820);
        model.lists().setViewMode(LibraryLists::ViewMode::Card);
        model.lists().setGroupingMode(LibraryLists::GroupingMode::Trigger);
        const QImage byTrigger = check(shoot(view, dark), dark ? "cards-trigger-dark" : "cards-trigger-light", dark);
        expectCardsDrawn(byTrigger, view, "cards-trigger");
        model.lists().setGroupingMode(LibraryLists::GroupingMode::Folder);
        const QImage byFolder = check(shoot(view, dark), dark ? "cards-folder-dark" : "cards-folder-light", dark);
        expectCardsDrawn(byFolder, view, "cards-folder");
        EXPECT_NE(byTrigger, byFolder) << "the grouping changes the sections shown";
    }
    {
        // A flow dragged over an ungrouped card: the card grows and is marked.
        ClusterGridView grid(env);
        grid.resize(1180, 820);
        shoot(grid, false);
        const ClusterGridView::Section& ungrouped = grid.sections().last();
        ASSERT_EQ(ungrouped.cluster.kind.kind, FlowCluster::Kind::Case::Ungrouped);
        grid.setVisibleArea(ungrouped.frame);
        FlowCardView* card = grid.cards().value(ungrouped.cards.first().first);
        ASSERT_NE(card, nullptr);
        QCoreApplication::processEvents();
        const QImage resting = grid.grab(ungrouped.frame).toImage();
        card->setDropTarget(true);
        scheduler.advance(FlowCardView::kDropSeconds);
        QCoreApplication::processEvents();
        const QImage marked = grid.grab(ungrouped.frame).toImage();
        save(marked, "card-drop-target");
        EXPECT_GT(screenprobe::inkPixels(marked), 200);
        EXPECT_NE(marked, resting) << "the card under the drag is marked";
        // The card's menu offers a new folder as the table's row does.
        card->setActions({{}, {}, {}, {}, [] {}});
        std::unique_ptr<QMenu> menu(card->makeMenu());
        menu->adjustSize();
        const QImage menuPicture = menu->grab().toImage();
        save(menuPicture, "card-menu");
        EXPECT_FALSE(menu->actions().isEmpty());
        EXPECT_GT(screenprobe::inkPixels(menuPicture, {}, 40), 100) << "the menu's items are written";
    }
    {
        HomeView view(env, types, router, nullptr);
        view.resize(1180, 820);
        model.lists().setViewMode(LibraryLists::ViewMode::Table);
        model.lists().setGroupingMode(LibraryLists::GroupingMode::Folder);
        view.table()->toggleSection(QStringLiteral("ungrouped"));
        // The dark table first: the rest of the screens here are light.
        check(shoot(view, true), "table-dark", true);
        const QImage table = check(shoot(view, false), "table", false);
        EXPECT_GT(view.table()->rowWidgetCount(), 0);
        EXPECT_GT(screenprobe::inkPixels(table, screenprobe::rectOf(table, view, *view.table()), 40), 500)
            << "the table's rows are written";
        // The "Running now" header's fill goes down to the row below it at
        // the card's sides: its bottom corners are not rounded off, which
        // left a wedge of the card's lighter ground at each.
        const FlowTableView& rows = *view.table();
        const auto running = std::find_if(rows.items().begin(), rows.items().end(), [](const auto& item) {
            return item.kind == FlowTableView::ItemKind::RunningHeader;
        });
        ASSERT_NE(running, rows.items().end());
        const QImage alone = view.table()->grab().toImage();
        const QRect header = running->rect;
        for (const int x : {header.left() + 6, header.right() - 4}) {
            const QColor middle = screenprobe::colorOf(alone, rows, rows, QPoint(x, header.center().y()));
            const QColor corner = screenprobe::colorOf(alone, rows, rows, QPoint(x, header.bottom()));
            EXPECT_TRUE(screenprobe::near(middle, corner, 2))
                << x << ": " << middle.name(QColor::HexArgb).toStdString() << " above "
                << corner.name(QColor::HexArgb).toStdString();
        }
        model.setOpenFolderID(work);
        const QImage folder = check(shoot(view, false), "open-folder", false);
        EXPECT_NE(folder, table) << "the open folder shows its own flows";
        model.setOpenFolderID(std::nullopt);
        model.lists().setSearchText(QStringLiteral("zebra"));
        const QImage none = check(shoot(view, false), "no-results", false);
        QLabel* nothing = label(view, QStringLiteral("No flows matching \"zebra\""));
        ASSERT_NE(nothing, nullptr) << "the screen says nothing matches";
        EXPECT_GT(screenprobe::inkPixels(none, screenprobe::rectOf(none, view, *nothing), 40), 30);
        model.lists().setSearchText(QString());
    }
    runs.endRun(run);
    {
        Workflow flow = makeFlow(QStringLiteral("Shared invoice flow"));
        flow.addNode(NodeTypeID::triggerWebhook, QPointF(0, 0));
        flow.addNode(NodeTypeID::actionCopyToClipboard, QPointF(200, 0));
        ImportConfirmationSheet sheet(flow, {}, {});
        check(shoot(sheet, false), "import-sheet", false);
        EXPECT_NE(label(sheet, QStringLiteral("\"Shared invoice flow\"")), nullptr) << "the sheet names the flow";
        FolderNamingPopover popover(QStringLiteral("Clients"), QStringLiteral("#4B9DFF"), {}, {});
        const QImage named = check(shoot(popover, false), "folder-popover", false);
        // The chosen colour is shown somewhere on the popover.
        bool blue = false;
        for (int y = 0; y < named.height() && !blue; ++y)
            for (int x = 0; x < named.width() && !blue; ++x)
                blue = screenprobe::near(named.pixelColor(x, y), QColor(QStringLiteral("#4B9DFF")), 16);
        EXPECT_TRUE(blue) << "the folder's colour is shown";
    }
}

// Two flow files opened together: the first flow, imported, already stands
// in the library behind the question about the second (the sheet drawn over
// the middle of the window, as the window manager places it).
TEST_F(Screens, TheSecondOfTwoHandedFlowsIsAskedAboutOverTheFirst)
{
    load();
    HomeView view(env, types, router, nullptr);
    view.resize(1180, 820);
    const auto shared = [this](const QString& name) {
        Workflow flow = makeFlow(name);
        flow.addNode(NodeTypeID::triggerWebhook, QPointF(0, 0));
        flow.addNode(NodeTypeID::actionCopyToClipboard, QPointF(200, 0));
        return flow.snapshot();
    };
    const WorkflowSnapshot first = shared(QStringLiteral("Shared invoice flow"));
    view.receiveImport({first});
    view.receiveImport({shared(QStringLiteral("Shared expense flow"))});
    ASSERT_NE(view.importSheet(), nullptr);
    QTest::keyClick(view.importSheet(), Qt::Key_Return);
    settle();
    ImportConfirmationSheet* sheet = view.importSheet();
    ASSERT_NE(sheet, nullptr) << "the second question follows the first";
    EXPECT_EQ(sheet->nameLabel()->text(), QStringLiteral("\"Shared expense flow\""));
    EXPECT_NE(model.workflow(first.id), nullptr) << "the first flow is in the library";

    QImage screen = shoot(view, false);
    expectCardsDrawn(screen, view, QStringLiteral("import-second-question"));
    const QImage question = shoot(*sheet, false);
    {
        QPainter painter(&screen);
        painter.fillRect(screen.rect(), QColor(0, 0, 0, 40));
        painter.drawImage(QPoint((screen.width() - question.width()) / 2, (screen.height() - question.height()) / 3),
                          question);
    }
    check(screen, QStringLiteral("import-second-question"), false);
}

// The question about a flow file's risky nodes paints as a window of the
// library: a light ground with its words on it, in the window it is asked in
// and on its own (asked when a file is opened from outside).
TEST_F(Screens, TheRiskyFlowFileQuestionPaints)
{
    load();
    HomeView view(env, types, router, nullptr);
    view.resize(1180, 820);
    view.show();
    for (QWidget* owner : {static_cast<QWidget*>(&view), static_cast<QWidget*>(nullptr)}) {
        const QString name = owner ? QStringLiteral("risky-question") : QStringLiteral("risky-question-alone");
        QImage shot;
        QTimer::singleShot(0, [&] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box)
                return;
            shot = box->grab().toImage();
            for (QPushButton* button : box->findChildren<QPushButton*>())
                if (button->text() == QStringLiteral("Cancel"))
                    button->click();
        });
        const bool opened = FlowFileImport::messageBoxes(owner).risky(
            QStringLiteral("Invoices.ferrowisp"), {QStringLiteral("\u2022 Run Script"), QStringLiteral("\u2022 Move File")});
        EXPECT_FALSE(opened) << "cancelled";
        ASSERT_FALSE(shot.isNull()) << name.toStdString();
        check(shot, name, false);
    }
}

TEST_F(Screens, EmptyScreenMidSpin)
{
    HomeView view(env, types, router, nullptr);
    view.resize(1180, 820);
    model.load();
    settle();
    view.show();
    view.refreshNow();
    HomeEmptyStateView* screen = view.emptyState();
    screen->setRandomSeed(3);
    screen->handleHover(true, 0);
    scheduler.advance(0.7);
    screen->handleHover(false, 0);
    screen->handleHover(true, 1);
    scheduler.advance(0.25);
    EXPECT_TRUE(screen->isSpinning(1));
    for (bool dark : {false, true}) {
        const QImage shown = check(shoot(view, dark), dark ? "empty-spin-dark" : "empty-spin", dark);
        // Each demo card stands drawn where it rests, the spinning one too.
        for (int index : {0, 1}) {
            const QRect card = screen->cardRect(index).translated(screen->mapTo(&view, QPoint()));
            EXPECT_GT(screenprobe::inkPixels(shown, card, 30), 100) << index;
        }
        EXPECT_GT(screenprobe::inkPixels(shown, screenprobe::rectOf(shown, view, *screen->createButton()), 30), 20)
            << "the create button is drawn";
    }
}

}  // namespace
