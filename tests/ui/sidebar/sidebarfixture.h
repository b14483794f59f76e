#pragma once

// The library's window fixture (the model over a real SQLite file, a real
// run registry, a manual clock and scheduler, a fixed reduce-motion answer)
// with what both sidebar columns read besides: the update state, stored runs
// and the two clocks moved together.

#include "engine/executionrun.h"
#include "ui/common/updateavailability.h"

#include "ui/library/libraryfixture.h"

#include <QCoreApplication>

struct SidebarFixture : LibraryWindowFixture {
    AmbientUpdateState updates;

    void settle()
    {
        // A load asked for on the next turn starts first.
        QCoreApplication::sendPostedEvents();
        LibraryWindowFixture::settle();
    }
    void load()
    {
        model.load();
        settle();
    }
    // Layouts nested in layouts pass their changes up one posted event per
    // level; the event loop would go round that many times.
    static void settleLayouts()
    {
        for (int level = 0; level < 8; ++level)
            QCoreApplication::sendPostedEvents();
    }
    // Moves the interface clock and the wall clock together.
    void advance(double seconds)
    {
        clock.advance(seconds);
        scheduler.advance(seconds);
        settleLayouts();
    }
    ExecutionRun storedRun(const QUuid& workflowID, const QDateTime& start,
                           ExecutionRunStatus status = ExecutionRunStatus::Completed)
    {
        ExecutionRun run = ExecutionRun::started(workflowID, start);
        run.status = status;
        run.endTime = start.addSecs(1);
        EXPECT_TRUE(executions.save(run));
        return run;
    }
};
