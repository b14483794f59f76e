#pragma once

#include "builder/stagingevent.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <functional>

class CanvasViewModel;
class WorkflowViewModel;

// What plays a checked build onto the open flow: the canvas's choreographer
// in the application. The service makes one per build through a factory, so
// the builder's core never draws.
//
// Main thread only.
class StagingPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Receives each narration of an animated play.
    std::function<void(const QString&)> narrationHandler;

    // Plays the events; `done` runs once every event is applied and the undo
    // step committed. `seed` maps the ids the events use to live node ids
    // (each node of the open flow to itself for a change; empty for a new
    // flow).
    virtual void play(const QList<StagingEvent>& events, const QString& undoGroupName,
                      const QHash<QUuid, QUuid>& seed, std::function<void()> done) = 0;
    // Event node ids to the ids of the nodes on the canvas, after the play.
    virtual const QHash<QUuid, QUuid>& liveNodeIDs() const = 0;
    virtual bool isPlaying() const = 0;
    // The window is closing or the screen going: applies the rest at once,
    // commits, and ends the play now.
    virtual void handleWindowWillClose() = 0;
};

// Makes the player of one build over the flow's editor models and the canvas
// view the turn was sent from (null when there is none), which only the
// factory knows how to use.
using StagingPlayerFactory
    = std::function<StagingPlayer*(WorkflowViewModel& workflowVM, CanvasViewModel& canvasVM, QObject* canvasView)>;
