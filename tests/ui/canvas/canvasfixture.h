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
        defineEditorType(types, "trigger.input", NodeCategory::Trigger, 0, 1, "Manual Input");
        defineTypedType("test.number_out", {}, PortDataType::Number);
        defineTypedType("test.json_in", PortDataType::Json, {});
        defineTypedType("test.string_out", {}, PortDataType::String);
    }

    // A type with at most one inlet and one outlet of the given data types.
    void defineTypedType(const QString& id, std::optional<PortDataType> inlet, std::optional<PortDataType> outlet)
    {
        NodeTypeDefinition definition;
        definition.id = id;
        definition.name = id;
        definition.category = NodeCategory::Action;
        if (inlet) {
            PortDefinition port = editorPort(QStringLiteral("inlet_0"), PortDirection::Inlet);
            port.dataType = *inlet;
            definition.ports.append(port);
        }
        if (outlet) {
            PortDefinition port = editorPort(QStringLiteral("outlet_0"), PortDirection::Outlet);
            port.dataType = *outlet;
            definition.ports.append(port);
        }
        types.registerDefinition(definition);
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
            view->show();
            view->setModels(canvasModel.get(), model.get());
            view->sceneSync().armLiveStatusObservation();
            view->applyCameraTransform();
            view->sceneSync().syncNodeLayers();
            view->sceneSync().syncConnectionLayers();
        }
        return *view;
    }

    NodeCardLayer* card(const QString& name) { return view->sceneSync().nodeCardLayers().value(kit.id(name)); }

    // Mouse events at exact (fractional) view points.
    void mouse(QEvent::Type type, QPointF world, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers)
    {
        const QPointF at = canvasModel->worldToView(world);
        QMouseEvent event(type, at, view->viewport()->mapToGlobal(at), button, buttons, modifiers);
        QCoreApplication::sendEvent(view->viewport(), &event);
    }
    void press(QPointF world, Qt::KeyboardModifiers modifiers = Qt::NoModifier, Qt::MouseButton button = Qt::LeftButton)
    {
        mouse(QEvent::MouseButtonPress, world, button, button, modifiers);
    }
    void move(QPointF world, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        mouse(QEvent::MouseMove, world, Qt::NoButton, Qt::LeftButton, modifiers);
    }
    void release(QPointF world, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        mouse(QEvent::MouseButtonRelease, world, Qt::LeftButton, Qt::NoButton, modifiers);
    }
    void key(int qtKey, quint32 scanCode, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QKeyEvent event(QEvent::KeyPress, qtKey, modifiers, scanCode, 0, 0);
        QCoreApplication::sendEvent(view.get(), &event);
        lastKeyAccepted = event.isAccepted();
    }
    void select(std::initializer_list<const char*> names)
    {
        QSet<QUuid> ids;
        for (const char* name : names)
            ids.insert(kit.id(QString::fromUtf8(name)));
        model->selection().setNodeIDs(ids);
    }
    // The cards drawn as selected.
    QSet<QUuid> cardsShownSelected() const
    {
        QSet<QUuid> shown;
        const auto cards = view->sceneSync().nodeCardLayers();
        for (auto it = cards.cbegin(); it != cards.cend(); ++it) {
            if (it.value()->isSelected())
                shown.insert(it.key());
        }
        return shown;
    }
    QPoint toView(QPointF world) const { return canvasModel->worldToView(world).toPoint(); }

    std::unique_ptr<CanvasViewModel> canvasModel;
    std::unique_ptr<CanvasView> view;
    bool lastKeyAccepted = false;
};
