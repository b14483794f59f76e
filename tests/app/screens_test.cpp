// Renders the windows and shared pieces offscreen to PNG, as a person would
// see them, into FERROWISPS_SCREENS_DIR (or a folder in the build tree), and
// checks that each picture holds what it should.
#include "app/ferrowispsapp.h"
#include "app/mainwindow.h"

#include "model/runferrowispspec.h"
#include "model/workflow.h"
#include "ui/canvas/canvaspreviewcontroller.h"
#include "ui/canvas/canvasview.h"
#include "ui/canvas/nodecardlayer.h"
#include "ui/canvas/runspecconfigvalue.h"
#include "ui/canvas/workflowcanvasview.h"
#include "ui/common/appearance.h"
#include "ui/common/approuter.h"
#include "ui/common/copytoastmanager.h"
#include "ui/common/fnodemark.h"
#include "ui/common/glasscard.h"
#include "ui/common/onboardingmanager.h"
#include "ui/common/updateavailability.h"
#include "ui/editor/workflowviewmodel.h"
#include "ui/editorscreen/contentview.h"
#include "ui/inspector/nodeinspectorview.h"
#include "ui/library/homeviewmodel.h"
#include "ui/library/libraryimport.h"
#include "ui/library/updatepill.h"

#include "support/fakeportal.h"
#include "support/manualtimeoutscheduler.h"
#include "support/screensdir.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QSplitter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <gtest/gtest.h>

namespace {

// Saves the widget's picture and gives it back for the checks on what it
// shows.
QImage save(QWidget& widget, const QString& name)
{
    const QPixmap picture = widget.grab();
    EXPECT_FALSE(picture.isNull()) << name.toStdString();
    EXPECT_TRUE(picture.save(screensDir() + "/" + name + ".png")) << name.toStdString();
    return picture.toImage();
}

// Lets what the appearance switch set going finish: a palette change posts
// the screens' refreshes, which post their own layouts.
void settle()
{
    for (int round = 0; round < 4; ++round)
        QCoreApplication::processEvents();
}

// The HSL lightness of a pixel, 0 to 255.
int lightness(const QImage& image, QPoint at)
{
    return image.pixelColor(at).lightness();
}

// The started application's main window as someone who has taken the tour
// sees it, shown at `size` once the library has loaded; null when it never
// loads.
MainWindow* shownMainWindow(FerrowispsApp& app, QSize size)
{
    app.onboarding().setHasSeenOnboarding(true);
    app.onboarding().setReplayRequested(false);
    app.start();
    MainWindow* window = app.newMainWindow();
    window->resize(size);
    window->show();
    if (!waitUntil([&] { return !app.homeVM().isLoading(); }))
        return nullptr;
    return window;
}

WorkflowSnapshot sample(const QString& name, const QStringList& types)
{
    Workflow flow(QUuid::createUuid(), name);
    double x = 0;
    for (const QString& type : types)
        flow.addNode(type, QPointF(x += 160, 80));
    return flow.snapshot();
}

TEST(ScreensTest, MainAndSettingsWindowsInBothAppearances)
{
    QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0"));
    FerrowispsApp app(FerrowispsApp::Options{.testRun = true});
    MainWindow* window = shownMainWindow(app, QSize(1280, 800));
    ASSERT_TRUE(window);
    app.homeVM().import().importWorkflows({sample("Tidy Downloads", {"trigger.directory_changed", "action.move_file"}),
                                  sample("Morning Briefing", {"trigger.schedule", "action.notification"}),
                                  sample("Webhook to Notes", {"trigger.webhook", "action.write_file"})});
    // The minimum is 1200 × 700, less where the screen is smaller (the
    // offscreen one is 800 wide): the whole window fits it.
    const QSize available = window->screen()->availableGeometry().size();
    EXPECT_EQ(window->minimumSize().width(), std::min(1200, available.width()));
    EXPECT_LE(window->minimumSize().height(), 700);
    const int sidebarWidth = window->splitter()->sizes().first();
    EXPECT_GE(sidebarWidth, 220);
    EXPECT_LE(sidebarWidth, 440);

    // The switch repaints the open window: its sidebar's ground and the
    // library's follow the appearance at once.
    for (Appearance look : {Appearance::Light, Appearance::Dark}) {
        app.appearance().setAppearance(look);
        settle();
        const QImage shown = save(*window, look == Appearance::Light ? "main-window-light" : "main-window-dark");
        const QPoint sidebar(12, shown.height() - 12);
        const QPoint library(shown.width() - 12, shown.height() - 12);
        for (const QPoint& at : {sidebar, library}) {
            if (look == Appearance::Light)
                EXPECT_GT(lightness(shown, at), 190) << at.x();
            else
                EXPECT_LT(lightness(shown, at), 70) << at.x();
        }
    }
    app.openSettings();
    QWidget* settings = app.settingsWindow();
    ASSERT_TRUE(settings);
    const QImage dark = save(*settings, "settings-dark");
    EXPECT_LT(lightness(dark, QPoint(dark.width() - 12, dark.height() - 12)), 70);
    app.appearance().setAppearance(Appearance::Light);
    settle();
    const QImage light = save(*settings, "settings-light");
    EXPECT_GT(lightness(light, QPoint(light.width() - 12, light.height() - 12)), 190);
    app.appearance().setAppearance(Appearance::System);
    settings->close();
    window->close();
}

// A flow whose sub-flow node shows the flow it calls: one of the preview
// cards pressed and dragged down, its node open in the inspector.
TEST(ScreensTest, APreviewCardDraggedAndEditedInline)
{
    QCoreApplication::setApplicationVersion(QStringLiteral("0.1.0"));
    FerrowispsApp app(FerrowispsApp::Options{.testRun = true});
    MainWindow* window = shownMainWindow(app, QSize(1600, 900));
    ASSERT_TRUE(window);
    Workflow called(QUuid::createUuid(), QStringLiteral("Tidy Downloads"));
    QUuid previous, sortID;
    for (const char* name : {"Read folder", "Sort by type", "Write report"}) {
        const WorkflowNodePtr node = called.addNode(QStringLiteral("utility.log"), QPointF(called.nodes().size() * 260, 0));
        node->setCustomName(QString::fromUtf8(name));
        if (!previous.isNull())
            called.addConnection(previous, QStringLiteral("outlet_pass-through"), node->id(), QStringLiteral("inlet_input"));
        previous = node->id();
        if (QLatin1String(name) == QLatin1String("Sort by type"))
            sortID = node->id();
    }
    Workflow host(QUuid::createUuid(), QStringLiteral("Morning Routine"));
    const WorkflowNodePtr start = host.addNode(QStringLiteral("trigger.input"), QPointF(40, 160));
    const WorkflowNodePtr run = host.addNode(QStringLiteral("action.run_ferrowisp"), QPointF(320, 160));
    run->setCustomName(QStringLiteral("Tidy first"));
    host.addConnection(start->id(), QStringLiteral("outlet_output"), run->id(), QStringLiteral("inlet_input"));
    RunFerrowispSpec spec;
    spec.invocations.append({.id = QUuid::createUuid(), .workflowID = called.id()});
    run->setConfigValue(QStringLiteral("runSpec"), runSpecConfigValue(spec));
    app.homeVM().import().importWorkflows({called.snapshot(), host.snapshot()});
    app.router().open(app.homeVM().workflow(host.id()));
    auto* area = window->editor()->findChild<WorkflowCanvasView*>();
    ASSERT_TRUE(area);
    const CanvasPreviewController* previews = area->previewController();
    ASSERT_TRUE(waitUntil([&] { return previews->cardLayers().size() == 3; }));
    settle();

    CanvasView* canvas = area->canvasView();
    NodeCardLayer* sorting = previews->cardLayers().value(PreviewKey{run->id(), called.id(), sortID});
    ASSERT_TRUE(sorting);
    const QPointF from = canvas->canvasVM()->worldToView(sorting->frame().center());
    const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        QMouseEvent event(type, at, canvas->viewport()->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas->viewport(), &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, from + QPointF(0, 120), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, from + QPointF(0, 120), Qt::NoButton);
    auto* inspector = qobject_cast<NodeInspectorView*>(window->editor()->inspectorPanel());
    ASSERT_TRUE(waitUntil([&] { return inspector->shownKind() == InspectorTarget::Kind::Nested; }));
    settle();
    for (NodeCardLayer* card : previews->cardLayers())
        card->effects().animations.setTime(5000);
    EXPECT_DOUBLE_EQ(sorting->opacity(), 1.0) << "the selected card stays lit";
    save(*window, "editor-preview-card-inline-edit");
    app.router().goHome();
    window->close();
}

TEST(ScreensTest, PillLooksMarkToastAndCard)
{
    ManualTimeoutScheduler scheduler;
    UiClock clock{[&] { return scheduler.now(); }, &scheduler};
    AmbientUpdateState state;

    QWidget board;
    board.setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(&board);
    layout->setContentsMargins(24, 24, 24, 24);
    auto* idle = new UpdatePill(state, nullptr, "0.1.0", {});
    layout->addWidget(idle, 0, Qt::AlignLeft);
    board.show();
    const QImage idleLook = save(*idle, "pill-idle");
    state.setAvailableVersion(QStringLiteral("0.2.0"));
    QCoreApplication::processEvents();
    idle->adjustSize();
    const QImage availableLook = save(*idle, "pill-available");
    EXPECT_EQ(idle->text(), QString("\u2191 0.2.0"));
    EXPECT_NE(idleLook, availableLook) << "an available version changes what the pill shows";

    FNodeMark rest(86, false, clock);
    rest.show();
    const QImage restLook = save(rest, "mark-rest");
    FNodeMark lit(86, false, clock);
    lit.show();
    lit.setPulsing(true);
    scheduler.advance(0.375 + 0.18);  // node 1 fading, node 4 at its peak
    EXPECT_NE(save(lit, "mark-lit"), restLook) << "a pulsing mark lights its nodes";

    QWidget window;
    window.resize(520, 160);
    CopyToastManager toasts(clock);
    CopyToastOverlay overlay(toasts, &window);
    window.show();
    const QImage bare = window.grab().toImage();
    toasts.show();
    overlay.transition()->setCurrentTime(ToastSpring::durationMs);  // at rest
    QCoreApplication::processEvents();
    EXPECT_NE(save(window, "copy-toast"), bare) << "the toast shows on the window";

    QWidget cardBoard;
    cardBoard.resize(420, 240);
    cardBoard.setAutoFillBackground(true);
    QPalette tint = cardBoard.palette();
    tint.setColor(QPalette::Window, QColor(0x3a, 0x5b, 0x9a));
    cardBoard.setPalette(tint);
    auto* card = new GlassCard(14, false, &cardBoard);
    card->setGeometry(30, 30, 360, 180);
    auto* cardLayout = new QVBoxLayout(card);
    auto* text = new QLabel(QStringLiteral("Glass card\nTranslucent panel with a faint dot texture"));
    cardLayout->addWidget(text);
    cardBoard.show();
    const QImage glass = save(cardBoard, "glass-card");
    // The card's glass lightens the board it lies on; beside it the board
    // keeps its own tint.
    EXPECT_GT(lightness(glass, QPoint(210, 170)), lightness(glass, QPoint(10, 10)));
    EXPECT_EQ(glass.pixelColor(10, 10), QColor(0x3a, 0x5b, 0x9a));
}

}  // namespace
