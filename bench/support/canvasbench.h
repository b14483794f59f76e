#pragma once

// The canvas the canvas benchmarks draw on: an offscreen 1600 × 1000 view
// over a flow's editor model, following the flow live, every card and
// connection made, at 60 % with one frame drawn; and the flow of cards in
// rows that most of them draw.

#include "catalog/nodetyperegistry.h"
#include "support/editormodel.h"
#include "ui/canvas/canvasview.h"
#include "ui/canvas/connectionshapelayer.h"
#include "ui/canvas/nodecardlayer.h"
#include "ui/canvas/portdotlayer.h"
#include "ui/editor/canvasviewmodel.h"
#include "ui/editor/workflowviewmodel.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImage>

#include <functional>
#include <memory>
#include <optional>

inline PortDefinition benchCanvasPort(const QString& id, PortDirection direction, PortDataType type)
{
    PortDefinition result;
    result.id = id;
    result.label = id;
    result.direction = direction;
    result.dataType = type;
    return result;
}

// A step type of `category` with one inlet ("inlet_in", any) and one outlet
// ("outlet_out", text), registered under `id`.
inline void registerBenchCanvasStep(NodeTypeRegistry& types, const QString& id, const QString& name,
                                    NodeCategory category)
{
    NodeTypeDefinition step;
    step.id = id;
    step.name = name;
    step.category = category;
    step.ports = {benchCanvasPort("inlet_in", PortDirection::Inlet, PortDataType::Any),
                  benchCanvasPort("outlet_out", PortDirection::Outlet, PortDataType::String)};
    types.registerDefinition(step);
}

// `count` nodes "Node i" of type `typeOf(i)` in rows of 25, 300 × 140
// apart, each joined to the next, and node i joined to the node below it
// (i + 25) wherever `joinsBelow(i)` says so. Their ids in order go to `ids`.
inline std::shared_ptr<Workflow> benchCanvasRows(const NodeTypeRegistry& types, int count,
                                                 const std::function<QString(int)>& typeOf,
                                                 const std::function<bool(int)>& joinsBelow, QList<QUuid>& ids)
{
    auto flow = std::make_shared<Workflow>(QUuid::createUuid(), QStringLiteral("Bench"), types, SystemClock::shared());
    for (int i = 0; i < count; ++i) {
        auto node = std::make_shared<WorkflowNode>(QUuid::createUuid(), typeOf(i), QPointF((i % 25) * 300, (i / 25) * 140),
                                                   AnyCodable::Map{}, QStringLiteral("Node %1").arg(i));
        flow->putNode(node);
        ids << node->id();
    }
    for (int i = 0; i + 1 < count; ++i)
        flow->putConnection({QUuid::createUuid(), ids[i], "outlet_out", ids[i + 1], "inlet_in"});
    for (int i = 0; i + 25 < count; ++i) {
        if (joinsBelow(i))
            flow->putConnection({QUuid::createUuid(), ids[i], "outlet_out", ids[i + 25], "inlet_in"});
    }
    return flow;
}

struct BenchCanvas {
    // `offset`, when given, places the camera; otherwise it stays where a
    // new canvas model puts it.
    BenchCanvas(const NodeTypeRegistry& types, std::shared_ptr<Workflow> flow,
                std::optional<QPointF> offset = std::nullopt)
        : bench(std::make_unique<BenchEditorModel>(types, std::move(flow))),
          model(bench->model.get()),
          camera(std::make_unique<CanvasViewModel>(types)),
          view(std::make_unique<CanvasView>(types))
    {
        view->resize(1600, 1000);
        view->show();
        view->setModels(camera.get(), model);
        view->sceneSync().armLiveStatusObservation();
        view->sceneSync().syncNodeLayers();
        view->sceneSync().syncConnectionLayers();
        camera->setScale(0.6);
        if (offset)
            camera->setOffset(*offset);
        view->applyCameraTransform();
        QCoreApplication::processEvents();
        frame = QImage(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
        renderFrame();
    }

    // The viewport drawn as the window would draw it.
    void renderFrame() { view->viewport()->render(&frame); }

    // Whether an effect still moves on a card, a port dot or a connection
    // (each repaints its item at every frame while it does). The dashes that
    // flow along the connections at rest are not one: they never end.
    bool animating() const
    {
        for (const NodeCardLayer* card : view->sceneSync().nodeCardLayers()) {
            if (card->effects().animations.isRunning())
                return true;
            for (const auto* dots : {&card->inputPortLayers(), &card->outputPortLayers()}) {
                for (const PortDotLayer* dot : *dots) {
                    if (dot->effects().animations.isRunning())
                        return true;
                }
            }
        }
        for (ConnectionShapeLayer* connection : view->sceneSync().connectionShapeLayers()) {
            if (connection->animations().isRunning())
                return true;
        }
        return false;
    }

    // Runs the event loop until the canvas has settled: every effect that a
    // change started has ended and the updates and repaints it queued are
    // done, as the window would run them (the animation clock's real frames
    // included). False when it had not settled after `limitSeconds`.
    bool settleFully(int limitSeconds = 300)
    {
        const QDeadlineTimer limit(limitSeconds * 1000);
        QCoreApplication::processEvents();
        while (animating()) {
            if (limit.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        // The last frame's update, and the repaint it queues.
        for (int pass = 0; pass < 3; ++pass)
            QCoreApplication::processEvents();
        return true;
    }

    std::unique_ptr<BenchEditorModel> bench;
    WorkflowViewModel* model = nullptr;
    std::unique_ptr<CanvasViewModel> camera;
    std::unique_ptr<CanvasView> view;
    QImage frame;
};
