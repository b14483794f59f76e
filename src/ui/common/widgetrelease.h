#pragma once

class QLayout;
class QWidget;

// Frees a widget that a list or panel no longer shows, on the next turn of
// the event loop. It leaves its parent's layout and is hidden at once, so it
// takes no space and no pointer from now on; only the freeing waits.
//
// A refresh may run inside an event Qt is still delivering to the widget or
// to its siblings and parents: the pointer leaving a list as runs arrive, a
// click whose slot changes the list, a scroll that drops the rows it passes.
// Qt reads the widgets it sent such an event to once their handlers return
// (the rest of an enter and leave walk, the button's own release), so a
// widget freed at once there is read after it is gone.
void releaseWidget(QWidget* widget);

// Empties `layout` and releases every widget it held, once all are out of it
// (hiding one under the pointer can run a refresh of the same list at once).
void releaseLayoutWidgets(QLayout* layout);
