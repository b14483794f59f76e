#pragma once

// A flow model over a small catalogue with an offscreen canvas on it.

#include "ui/canvas/canvasview.h"
#include "ui/canvas/connectionshapelayer.h"
#include "ui/canvas/nodecardlayer.h"
#include "ui/editor/canvasviewmodel.h"
#include "ui/editor/modelfixture.h"

#include <QTest>

struct CanvasFixture : ModelFixture {
    CanvasFixture()
    {
        defineEditorType(types, "test.two_three", NodeCategory::Transformer, 2, 3, "Two Three");
        defineEditorType(types, "note", NodeCategory::Utility, 0, 0, "Note");
        defineEditorType(types, "emitter.tick", NodeCategory::Emitter, 0, 1, "Tick");
        defineEditorType(types, "utility.time_series_viewer", NodeCategory::Utility, 1, 0, "Time Series");
    }

    // The flow model, the canvas model and a 800 × 600 canvas over both.
    CanvasView& canvas()
    {
        if (!view) {
            if (!model)
                open();
            canvasModel = std::make_unique<CanvasViewModel>(types);
            view = std::make_unique<CanvasView>(types);
            view->resize(800, 600);
            view->setModels(canvasModel.get(), model.get());
            view->armLiveStatusObservation();
            view->applyCameraTransform();
            view->syncNodeLayers();
            view->syncConnectionLayers();
        }
        return *view;
    }

    NodeCardLayer* card(const QString& name) { return view->nodeCardLayers().value(kit.id(name)); }

    void press(QPointF world, Qt::KeyboardModifiers modifiers = Qt::NoModifier, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mousePress(view->viewport(), button, modifiers, toView(world));
    }
    void move(QPointF world, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QMouseEvent event(QEvent::MouseMove, QPointF(toView(world)), view->viewport()->mapToGlobal(QPointF(toView(world))),
                          Qt::NoButton, Qt::LeftButton, modifiers);
        QCoreApplication::sendEvent(view->viewport(), &event);
    }
    void release(QPointF world, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, modifiers, toView(world));
    }
    QPoint toView(QPointF world) const { return canvasModel->worldToView(world).toPoint(); }

    std::unique_ptr<CanvasViewModel> canvasModel;
    std::unique_ptr<CanvasView> view;
};
