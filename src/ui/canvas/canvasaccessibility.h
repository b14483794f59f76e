#pragma once

class QAccessibleInterface;
class QObject;
class QString;

// The canvas draws its cards in a scene that assistive technologies cannot
// see; this factory gives the canvas view an accessible interface with one
// child per card, in reading order, labelled with the node's name.
QAccessibleInterface* canvasAccessibleFactory(const QString& className, QObject* object);
// Installs the factory once per process.
void installCanvasAccessibility();
