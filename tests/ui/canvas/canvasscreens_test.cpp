// Renders the canvas offscreen to PNG, as a person sees it, into
// FERROWISPS_SCREENS_DIR (or a folder in the build tree): a small flow in the
// dark and the light appearance, and the hint on an empty canvas.
#include "canvasfixture.h"

#include "catalog/builtinnodetypes.h"
#include "support/screensdir.h"
#include "ui/canvas/canvasemptystateview.h"
#include "ui/common/canvaspalette.h"
#include "ui/canvas/workflowcanvasview.h"

#include <QDir>
#include <QPalette>

#include <gtest/gtest.h>

namespace {

QPalette windowPalette(bool dark)
{
    QPalette palette;
    palette.setColor(QPalette::Window, dark ? QColor(30, 30, 32) : QColor(240, 240, 242));
    palette.setColor(QPalette::WindowText, dark ? QColor(235, 235, 235) : QColor(30, 30, 32));
    palette.setColor(QPalette::Text, dark ? QColor(235, 235, 235) : QColor(30, 30, 32));
    palette.setColor(QPalette::PlaceholderText, dark ? QColor(150, 150, 155) : QColor(110, 110, 115));
    return palette;
}

}  // namespace

struct ScreensFixture : CanvasFixture {
    ScreensFixture() { registerBuiltInNodeTypes(types); }

    QImage render(bool dark, const QSize& size)
    {
        if (!model)
            open();
        canvasModel = std::make_unique<CanvasViewModel>(types);
        WorkflowCanvasView host(*canvasModel, *model);
        host.setPalette(windowPalette(dark));
        host.resize(size);
        host.show();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        // Still frames: every entrance glow at its end.
        for (NodeCardLayer* card : host.canvasView()->sceneSync().nodeCardLayers())
            card->effects().animations.setTime(5000);
        const QImage image = host.grab().toImage();
        EXPECT_EQ(CanvasPalette::currentIsDark(), dark);
        return image;
    }
};

TEST_F(ScreensFixture, ASmallFlowInBothAppearances)
{
    const QUuid trigger = kit.add("Watch Downloads", "trigger.file_changed", {}, false, {40, 80});
    const QUuid compose = kit.add("Compose message", "transformer.template", {}, false, {340, 60});
    const QUuid compare = kit.add("Large file?", "condition.compare", {}, false, {640, 60});
    kit.add("Notify me", "action.notification", {}, false, {960, 20});
    kit.add("Archive", "action.zip", {}, true, {960, 220});
    const auto connect = [&](const char* from, const char* to, const QString& outlet, const QString& inlet) {
        const auto source = types.definition(kit.node(from)->typeID());
        const auto target = types.definition(kit.node(to)->typeID());
        kit.flow->putConnection({QUuid::createUuid(), kit.id(from), outlet.isEmpty() ? source->outlets().first().id : outlet,
                                 kit.id(to), inlet.isEmpty() ? target->inlets().first().id : inlet});
    };
    connect("Watch Downloads", "Compose message", {}, {});
    connect("Compose message", "Large file?", {}, {});
    connect("Large file?", "Notify me", types.definition("condition.compare")->outlets().first().id, {});
    connect("Large file?", "Archive", types.definition("condition.compare")->outlets().last().id, {});
    kit.flow->node(trigger)->setExecutionStatus(NodeExecutionStatus::success());
    kit.flow->node(compose)->setExecutionStatus(NodeExecutionStatus::success());
    kit.flow->node(compare)->setExecutionStatus(NodeExecutionStatus::running());

    for (const bool dark : {true, false}) {
        const QImage image = render(dark, {1280, 480});
        ASSERT_FALSE(image.isNull());
        const QColor corner = image.pixelColor(2, 2);
        EXPECT_EQ(corner.lightnessF() < 0.5, dark) << "the canvas background follows the appearance";
        EXPECT_TRUE(image.save(screensDir() + (dark ? "/canvas-flow-dark.png" : "/canvas-flow-light.png")));
    }
}

TEST_F(ScreensFixture, TheEmptyCanvasShowsItsHint)
{
    for (const bool dark : {true, false}) {
        const QImage image = render(dark, {900, 420});
        ASSERT_FALSE(image.isNull());
        // The hint's three sketched cards, their headers green, orange and
        // blue from left to right, above the centre.
        const QPoint centre(image.width() / 2, image.height() / 2);
        const QColor green = image.pixelColor(centre + QPoint(-119, -36));
        const QColor orange = image.pixelColor(centre + QPoint(-1, -36));
        const QColor blue = image.pixelColor(centre + QPoint(117, -36));
        EXPECT_TRUE(green.green() > green.red() && green.green() > green.blue()) << green.name().toStdString();
        EXPECT_TRUE(orange.red() > orange.green() && orange.green() > orange.blue()) << orange.name().toStdString();
        EXPECT_TRUE(blue.blue() > blue.red() && blue.blue() > blue.green()) << blue.name().toStdString();
        EXPECT_TRUE(image.save(screensDir() + (dark ? "/canvas-empty-dark.png" : "/canvas-empty-light.png")));
    }
}
