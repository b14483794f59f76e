// The sidebar columns rendered offscreen as a person sees them: the home
// sidebar with flows running and recent runs (light and dark), the node
// palette with a folded section (light and dark) and with a search, the flow
// switcher's popup, and the drag previews of a card and of a note.
#include "ui/common/collapsebox.h"
#include "ui/sidebar/flowswitcherview.h"
#include "ui/sidebar/nodedragpreview.h"
#include "ui/sidebar/nodetypesidebarview.h"
#include "ui/sidebar/workflowsidebarview.h"

#include "catalog/nodetypeids.h"
#include "ui/common/themecolor.h"

#include "support/screenprobe.h"
#include "support/screensdir.h"
#include "support/screenspalette.h"

#include "sidebarfixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// The window's colours with the column's shade apart from the content.
QPalette columnPalette(bool dark)
{
    QPalette palette = windowPalette(dark);
    palette.setColor(QPalette::AlternateBase, dark ? QColor(38, 38, 40) : QColor(232, 232, 235));
    return palette;
}

// The column as the main window shows it: a shade apart from the content.
std::unique_ptr<QWidget> column(QWidget* content, bool dark, QSize size)
{
    auto host = std::make_unique<QWidget>();
    host->setPalette(columnPalette(dark));
    host->setAutoFillBackground(true);
    host->setBackgroundRole(QPalette::AlternateBase);
    auto* layout = new QVBoxLayout(host.get());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    host->resize(size);
    host->show();
    return host;
}

void save(const QImage& image, const QString& name)
{
    ASSERT_FALSE(image.isNull());
    const QString path = screensDir() + "/sidebar-" + name + ".png";
    ASSERT_TRUE(image.save(path)) << path.toStdString();
}

struct SidebarScreens : SidebarFixture {
    WorkflowSnapshot chain(const QString& name, const QString& trigger, bool enabled)
    {
        Workflow flow = makeFlow(name);
        flow.addNode(trigger, QPointF(0, 0));
        for (int i = 0; i < 3; ++i)
            flow.addNode(NodeTypeID::utilityLog, QPointF(300 + 250 * i, 0));
        flow.setEnabled(enabled);
        EXPECT_TRUE(store.save(flow.snapshot()));
        // Each flow newer than the one before, as stored() leaves them.
        clock.advance(60);
        return flow.snapshot();
    }
    void libraryWithRuns()
    {
        const WorkflowSnapshot invoices = chain("Sort incoming invoices", NodeTypeID::triggerDirectoryChanged, true);
        const WorkflowSnapshot backup = chain("Nightly backup", NodeTypeID::triggerSchedule, true);
        stored("Webhook to Slack", NodeTypeID::triggerWebhook, true);
        stored("Resize screenshots", NodeTypeID::triggerDirectoryChanged);
        const WorkflowSnapshot notes = stored("Meeting notes digest");
        storedRun(invoices.id, clock.now().addSecs(-40));
        storedRun(backup.id, clock.now().addSecs(-3 * 60), ExecutionRunStatus::Failed);
        storedRun(notes.id, clock.now().addSecs(-2 * 3600), ExecutionRunStatus::Cancelled);
        storedRun(invoices.id, clock.now().addSecs(-26 * 3600));
        storedRun(backup.id, clock.now().addSecs(-3 * 86400));
        storedRun(backup.id, clock.now().addSecs(-9 * 86400));
        load();
        runs.beginRun(invoices.id);
        runs.beginRun(backup.id);
        model.lists().setTriggerFilter(QStringLiteral("folders"));
    }
};

TEST_F(SidebarScreens, HomeSidebar)
{
    libraryWithRuns();
    for (bool dark : {false, true}) {
        auto* view = new WorkflowSidebarView({model, router, runs, updates, motion, uiClock, clock});
        auto host = column(view, dark, {260, 720});
        QApplication::setActiveWindow(host.get());
        settle();
        advance(0.5);
        const QImage shown = host->grab().toImage();
        save(shown, dark ? "home-dark" : "home-light");
        screenprobe::expectScreen(shown, dark, dark ? "home-dark" : "home-light", 1500);
        // Written from top to bottom: the running flows above, the recent
        // runs below.
        const QRect top(0, 0, shown.width(), shown.height() / 2);
        EXPECT_GT(screenprobe::inkPixels(shown, top, 60), 300);
    }
}

TEST_F(SidebarScreens, NodePalette)
{
    const WorkflowSnapshot flow = stored("Sort incoming invoices", NodeTypeID::triggerDirectoryChanged);
    load();
    router.open(model.workflow(flow.id));
    for (bool dark : {false, true}) {
        auto* palette = new NodeTypeSidebarView({router, model, NodeTypeRegistry::shared(), runs, updates, motion, uiClock});
        auto host = column(palette, dark, {260, 900});
        palette->toggleCategory(NodeCategory::Trigger);
        advance(0.5);
        const QImage all = host->grab().toImage();
        save(all, dark ? "palette-dark" : "palette-light");
        screenprobe::expectScreen(all, dark, dark ? "palette-dark" : "palette-light", 3000);
        if (!dark) {
            palette->setSearchText("file");
            advance(0.5);
            const QImage found = host->grab().toImage();
            save(found, "palette-search");
            palette->setSearchText("spreadsheet <b>");
            advance(0.5);
            const QImage none = host->grab().toImage();
            save(none, "palette-no-match");
            // A search keeps fewer cards than the whole palette, and no
            // match fewer still.
            EXPECT_LT(screenprobe::inkPixels(found, {}, 60), screenprobe::inkPixels(all, {}, 60));
            EXPECT_LT(screenprobe::inkPixels(none, {}, 60), screenprobe::inkPixels(found, {}, 60));
            EXPECT_GT(screenprobe::inkPixels(none, {}, 60), 50) << "no match is said, not left blank";
        }
    }
}

TEST_F(SidebarScreens, FlowSwitcherPopup)
{
    for (const char* name : {"Sort incoming invoices", "Nightly backup", "Webhook to Slack", "Meeting notes digest"})
        stored(name);
    load();
    router.open(model.workflows()[1]);
    auto* switcher = new FlowSwitcherView(router, model, router.selectedWorkflow()->name());
    auto host = column(switcher, false, {260, 44});
    switcher->setShowPopover(true);
    ASSERT_NE(switcher->popover(), nullptr);
    QFrame* popover = switcher->popover();
    popover->setPalette(columnPalette(false));
    popover->setAutoFillBackground(true);
    // The pill above the popup, as they show together.
    const QImage pill = host->grab().toImage();
    const QImage popup = popover->grab().toImage();
    QImage both(std::max(pill.width(), popup.width()) + 16, pill.height() + popup.height() + 12,
                QImage::Format_ARGB32_Premultiplied);
    both.fill(columnPalette(false).color(QPalette::AlternateBase));
    QPainter painter(&both);
    painter.drawImage(0, 0, pill);
    painter.drawImage(8, pill.height() + 4, popup);
    painter.end();
    save(both, "switcher");
    // The pill names the open flow; the popup lists the four flows.
    EXPECT_GT(screenprobe::inkPixels(pill, {}, 60), 50);
    EXPECT_GT(screenprobe::inkPixels(popup, {}, 60), 4 * 50);
    EXPECT_GT(screenprobe::groundLightness(popup), 160) << "the popup stands in the light appearance";
    switcher->setShowPopover(false);
}

TEST_F(SidebarScreens, DragPreviews)
{
    const NodeTypeRegistry& types = NodeTypeRegistry::shared();
    for (const auto& [id, name] : {std::pair{NodeTypeID::actionNotification, QStringLiteral("card")},
                                   std::pair{NodeTypeID::note, QStringLiteral("note")}}) {
        const std::optional<NodeTypeDefinition> definition = types.definition(id);
        ASSERT_TRUE(definition) << id.toStdString();
        for (bool dark : {false, true}) {
            const QPixmap preview = NodeDragPreview(*definition, 220, 8).render(dark, 2.0);
            QImage canvas(preview.size() + QSize(48, 48), QImage::Format_ARGB32_Premultiplied);
            canvas.setDevicePixelRatio(2.0);
            canvas.fill(ThemeColor::value(ThemeColor::Role::CanvasBackground, dark));
            QPainter painter(&canvas);
            painter.drawPixmap(QPointF(12, 12), preview);
            painter.end();
            const QString shot = QStringLiteral("drag-%1-%2").arg(name, dark ? "dark" : "light");
            save(canvas, shot);
            // The preview stands apart from the canvas, its title written on
            // it; a card's body takes the appearance's colours (a note keeps
            // its own).
            const QRect area(QPoint(24, 24), preview.size());
            if (name == QStringLiteral("card"))
                EXPECT_EQ(screenprobe::looksDark(canvas, area), dark) << shot.toStdString();
            EXPECT_NE(canvas.pixelColor(area.center()), canvas.pixelColor(4, 4)) << shot.toStdString();
            EXPECT_GT(screenprobe::inkPixels(canvas, area, 60), 100) << shot.toStdString();
        }
    }
}

}  // namespace
