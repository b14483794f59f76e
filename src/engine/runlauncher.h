#pragma once

#include "engine/executionrun.h"
#include "engine/runrequest.h"
#include "engine/workerpool.h"
#include "engine/workflowengine.h"
#include "platform/optionalservice.h"
#include "platform/required.h"

#include <QHash>
#include <QObject>
#include <QUuid>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class ExecutionRunSaving;
class NotificationCenter;
class RunRegistry;
class Workflow;

// Owns one run of a flow from start to end: its entry in the run registry,
// the placeholder record saved as it starts, the engine, node statuses to the
// flow's cards and the registry, the final record and its save, and the
// "started" and "finished" notifications. The paths that run flows (trigger
// fires headless and streamed, agent and manual runs, the editor's runs and a
// sub-flow's child runs) differ only in the options of their request.
//
// start() is called on the main thread and never waits: saves go to the
// launcher's own worker one at a time (the placeholder before the final
// record), which starts the engine on its pool once the placeholder is
// stored; the engine's thread queues the final record's save. None of these
// steps waits for a turn of the main thread; only the end is reported back
// on it. run() is for a caller already on a worker (a sub-flow's child):
// it runs and saves on the calling thread. A save that fails is logged with
// the run's and the flow's ids and handed to the caller in the outcome.
class RunLauncher final : public QObject {
public:
    struct Dependencies {
        Required<ExecutionRunSaving> runs;          // run history
        // Runs in progress. Optional by design: a launcher without one (a
        // sub-flow's child runs) takes only requests without an entry.
        OptionalService<RunRegistry> registry;
        Required<NotificationCenter> notifications;
        // The runs' engine; its clock also stamps the records.
        WorkflowEngine::Dependencies engine;
        // How long the launcher's end lets its runs go on before it stops
        // them (each is then stored as stopped).
        std::chrono::milliseconds stopAfter = std::chrono::seconds(3);
    };

    // How the run appears in the registry of runs in progress.
    enum class RegistryEntry {
        None,   // not at all
        Own,    // an entry begun at the start and ended with the run
        Given,  // the caller's entry (`registryRunID`): progress only, the caller ends it
    };

    struct Options {
        RegistryEntry registryEntry = RegistryEntry::Own;
        std::optional<QUuid> registryRunID;  // with RegistryEntry::Given
        // Save a running record as the run starts, so the history shows it.
        bool savePlaceholder = true;
        // Save the finished run.
        bool saveFinal = true;
        // Post "ferrowisps.workflowRunStarted" and "...Finished" with the flow's id.
        bool announceStart = true;
        bool announceFinish = true;
        // Show node statuses on the live flow's cards, reset to idle first
        // unless `resetStatuses` is off (a stream keeps its glow).
        bool showStatusesOnFlow = true;
        bool resetStatuses = true;
        // The final record keeps the placeholder's start time (the run is one
        // row from start to end); otherwise the engine's.
        bool keepPlaceholderStart = true;
        // A mark added to the annotation of the start node's record ("_runBy:agent").
        std::optional<QString> startNodeMark;
        // Without a record of the start node, add one (titled "Trigger") to carry the mark.
        bool markWithoutRecord = false;
        // What the log calls the record when its save fails ("manual execution").
        QString recordName = QStringLiteral("execution");
    };

    struct Request {
        // A live flow (main thread; kept alive until the run ends) for start(),
        // or a value of one for run().
        std::shared_ptr<Workflow> flow;
        const WorkflowSnapshot* snapshot = nullptr;
        std::optional<QUuid> triggerNodeID;
        Payload payload;
        QUuid runID = QUuid::createUuid();
        Options options;
        // Passed to the engine as they are (the editor's live displays, a
        // sub-flow's playback, pacing, call stack and stop source).
        RunRequest engineRequest;
        // Called on the main thread as soon as the engine hands the run back,
        // before its record is saved (the editor shows the end at once).
        std::function<void(const ExecutionRun& run)> ended;
        // The engine's services for this run instead of the launcher's (a
        // sub-flow's children run on their parent's pool).
        std::optional<WorkflowEngine::Dependencies> engine;
    };

    struct Outcome {
        ExecutionRun run;                 // as saved (or as it would have been)
        std::optional<QString> saveError; // why the final record (or the placeholder) was not saved
        std::optional<QUuid> registryRunID;
    };
    using Finished = std::function<void(const Outcome& outcome)>;

    struct Started {
        std::stop_source stop;  // stops this run, also before its engine started
        ExecutionRun placeholder;
        std::optional<QUuid> registryRunID;
    };

    explicit RunLauncher(Dependencies dependencies, QObject* parent = nullptr);
    // Waits for the runs it started (their engines use services that go
    // after it) and stops those still going after `stopAfter`, then for the
    // saves: every run it started is stored as it ended, none is left
    // "running". Nothing more is reported on the main thread.
    ~RunLauncher() override;

    // Main thread. `finished` is called on the main thread once the final
    // record is saved (or its save failed), unless the launcher went first.
    // A payload that carries a recorded run's id (RecordedRun) runs under
    // that id, without a placeholder of its own.
    Started start(Request request, Finished finished = {});

    // The application quits. Main thread. Every run going now is stopped
    // (and stored as stopped); the end lets runs started later go on only
    // until `deadline`, which the application gives every launcher alike,
    // so their waits run side by side instead of one after the other.
    void beginQuit(std::chrono::steady_clock::time_point deadline);

    // On a worker: runs, saves and announces on the calling thread.
    Outcome run(Request request);

    // Saves `run` on the launcher's worker; a failure is logged with `what`
    // and the run's ids, and handed to `done` on the main thread.
    void save(const ExecutionRun& run, const QString& what,
              std::function<void(std::optional<QString> error)> done = {});
    // Blocks until every queued save has been written.
    void waitForSaves();

    // The record of a run as it starts.
    ExecutionRun placeholder(const QUuid& workflowID, const QUuid& runID) const;

    const Dependencies& dependencies() const { return m_deps; }

private:
    // What a run's end needs on the worker that builds and saves its record.
    struct Ending {
        Options options;
        std::optional<QUuid> triggerNodeID;
        bool hasEnded = false;
    };
    // What a started run keeps on the main thread until its end: the flow
    // object and the caller's functions live and die there.
    struct Going {
        std::shared_ptr<Workflow> flow;
        std::function<void(const ExecutionRun& run)> ended;
        Finished finished;
        std::optional<QUuid> registryRunID;
        bool ownEntry = false;
        bool announceFinish = true;
        std::stop_source stop;
    };
    // Whether the launcher is still there, for its workers (whether it takes
    // saves) and for the hand-overs they queue to the main thread (whether
    // they may reach it). A shared_ptr rather than a QPointer: the hand-overs
    // are made and dropped on the workers, and a QPointer's count is let go
    // inside Qt, where ThreadSanitizer cannot see it.
    struct Life {
        std::mutex mutex;
        bool alive = true;
        // Runs whose engine has not handed back yet (also those not started).
        int engines = 0;
        std::condition_variable enginesDone;
        bool isAlive()
        {
            std::lock_guard lock(mutex);
            return alive;
        }
    };

    ExecutionRun finalRecord(const Options& options, const std::optional<QUuid>& start, const ExecutionRun& placeholder,
                             const ExecutionRun& engineRun) const;
    void end(const QUuid& runID, const ExecutionRun& record, const std::optional<QString>& error);
    std::optional<QString> saveNow(const ExecutionRun& run, const QString& what);
    // A finished run is announced with its id, so a live list reads that run
    // alone rather than everything it shows.
    void announce(const QString& name, const QUuid& workflowID, const std::optional<QUuid>& runID = std::nullopt) const;

    Dependencies m_deps;
    QHash<QUuid, Going> m_going;  // main thread
    std::optional<std::chrono::steady_clock::time_point> m_quitDeadline;  // main thread
    std::shared_ptr<Life> m_life;
    // One save at a time, in the order asked. Its hand-overs go through a
    // lock of ours, which ThreadSanitizer sees: saves are queued from the
    // main thread and from the engine's.
    WorkerPool m_saves{1};
};
