#pragma once

#include "model/workflowsnapshot.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

// The one way in for flows read from files outside the library: the desktop's
// files to open, the other flows of a file imported into an editor and a file
// dropped on a library screen are handed here, and one library screen takes
// them, never each.
//
// Library screens join when made and leave when destroyed. The taker is the
// screen on screen in the active window, else the oldest on screen, else the
// oldest: with no library on screen (every window shows a flow) the oldest
// still takes them, its sheet opening over its window. Flows handed while no
// screen has joined wait for the first that joins, so none is lost.
//
// Main thread only. The root owns the one desk and hands it to whoever
// brings or takes flows.
class FlowImportDesk {
public:
    // How a screen takes flows: one is confirmed first, several are added at
    // once.
    using Take = std::function<void(const QList<WorkflowSnapshot>& flows)>;

    // `screen` joins as the newest; it must leave before it is destroyed (a
    // screen destroyed without leaving is passed over).
    void join(QWidget& screen, Take take);
    void leave(QWidget& screen);

    // The screen the next flows go to; null while none has joined.
    QWidget* taker() const;
    // Hands the flows to the taker, or keeps them for the first screen to
    // join. Nothing happens for none.
    void hand(const QList<WorkflowSnapshot>& flows);

private:
    struct Screen {
        QPointer<QWidget> widget;
        Take take;
    };

    const Screen* takingScreen() const;

    QList<Screen> m_screens;  // oldest first
    QList<QList<WorkflowSnapshot>> m_waiting;
};
