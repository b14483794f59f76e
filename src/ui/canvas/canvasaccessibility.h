#pragma once

#include <QList>
#include <QRectF>
#include <QString>
#include <QUuid>

class CanvasView;
class QAccessibleInterface;
class QObject;

// One card as assistive technologies see it.
struct CanvasAccessibleCard {
    QUuid nodeID;
    QString label;
    QRectF rect;  // view coordinates
    bool operator==(const CanvasAccessibleCard&) const = default;
};

// One element per card of the canvas in reading order (top to bottom, then
// left to right); empty when a model is gone.
QList<CanvasAccessibleCard> canvasAccessibleCards(const CanvasView& canvas);

// The canvas draws its cards in a scene that assistive technologies cannot
// see; this factory gives the canvas view an accessible interface with one
// child per card, in reading order, labelled with the node's name.
QAccessibleInterface* canvasAccessibleFactory(const QString& className, QObject* object);
// Installs the factory once per process.
void installCanvasAccessibility();
