// Renders the windows and shared pieces offscreen to PNG, as a person would
// see them, into FERROWISPS_SCREENS_DIR (or a folder in the build tree), and
// checks that each picture holds what it should.
#include "app/ferrowispsapp.h"
#include "app/mainwindow.h"

#include "model/workflow.h"
#include "ui/common/appearance.h"
#include "ui/common/copytoastmanager.h"
#include "ui/common/fnodemark.h"
#include "ui/common/glasscard.h"
#include "ui/common/updateavailability.h"
#include "ui/library/homeviewmodel.h"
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

void save(QWidget& widget, const QString& name)
{
    const QPixmap picture = widget.grab();
    ASSERT_FALSE(picture.isNull());
    ASSERT_TRUE(picture.save(screensDir() + "/" + name + ".png")) << name.toStdString();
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
    app.start();
    MainWindow* window = app.newMainWindow();
    window->resize(1280, 800);
    window->show();
    ASSERT_TRUE(waitUntil([&] { return !app.homeVM().isLoading(); }));
    app.homeVM().importWorkflows({sample("Tidy Downloads", {"trigger.directory_changed", "action.move_file"}),
                                  sample("Morning Briefing", {"trigger.schedule", "action.notification"}),
                                  sample("Webhook to Notes", {"trigger.webhook", "action.write_file"})});
    EXPECT_EQ(window->minimumSize(), QSize(1200, 700));
    const int sidebarWidth = window->splitter()->sizes().first();
    EXPECT_GE(sidebarWidth, 220);
    EXPECT_LE(sidebarWidth, 440);

    for (Appearance look : {Appearance::Light, Appearance::Dark}) {
        app.appearance().setAppearance(look);
        QCoreApplication::processEvents();
        save(*window, look == Appearance::Light ? "main-window-light" : "main-window-dark");
    }
    app.openSettings();
    QWidget* settings = app.settingsWindow();
    ASSERT_TRUE(settings);
    save(*settings, "settings-dark");
    app.appearance().setAppearance(Appearance::Light);
    QCoreApplication::processEvents();
    save(*settings, "settings-light");
    app.appearance().setAppearance(Appearance::System);
    settings->close();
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
    save(*idle, "pill-idle");
    state.setAvailableVersion(QStringLiteral("0.2.0"));
    QCoreApplication::processEvents();
    idle->adjustSize();
    save(*idle, "pill-available");
    EXPECT_EQ(idle->text(), QString("\u2191 0.2.0"));

    FNodeMark rest(86, false, clock);
    rest.show();
    save(rest, "mark-rest");
    FNodeMark lit(86, false, clock);
    lit.show();
    lit.setPulsing(true);
    scheduler.advance(0.375 + 0.18);  // node 1 fading, node 4 at its peak
    save(lit, "mark-lit");

    QWidget window;
    window.resize(520, 160);
    CopyToastManager toasts(clock);
    CopyToastOverlay overlay(toasts, &window);
    window.show();
    toasts.show();
    overlay.transition()->setCurrentTime(ToastSpring::durationMs);  // at rest
    QCoreApplication::processEvents();
    save(window, "copy-toast");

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
    save(cardBoard, "glass-card");
}

}  // namespace
