#include "engine/runlauncher.h"

#include "engine/executionrunsaving.h"
#include "engine/recordedrun.h"
#include "engine/runregistry.h"
#include "model/workflow.h"
#include "platform/mainthreadcall.h"
#include "platform/notificationcenter.h"
#include "platform/quitdeadline.h"
#include "platform/wallclock.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>

namespace {

QString idText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

void resetStatuses(const Workflow& flow)
{
    for (const WorkflowNodePtr& node : flow.nodes())
        node->setExecutionStatus(NodeExecutionStatus::idle());
}

}  // namespace

RunLauncher::RunLauncher(Dependencies dependencies, QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies)), m_life(std::make_shared<Life>())
{
}

RunLauncher::~RunLauncher()
{
    {
        // The engines use the clock, registries and pool of the services
        // that go after the launcher: every run hands back before it goes.
        // Those still going after a while are stopped and end as stopped.
        const auto deadline = m_quitDeadline.value_or(std::chrono::steady_clock::now() + m_deps.stopAfter);
        std::unique_lock lock(m_life->mutex);
        const auto handedBack = [this] { return m_life->engines == 0; };
        if (!m_life->enginesDone.wait_until(lock, deadline, handedBack)) {
            // Unlocked: a stop wakes the run's waits on its own thread,
            // which then hands back under the lock.
            lock.unlock();
            for (Going& going : m_going)
                going.stop.request_stop();
            lock.lock();
            // A node that ignores its stop holds its run no longer than the
            // quit's deadline.
            QuitDeadline::waitOrEndAtQuit(m_life->enginesDone, lock, handedBack, "a run that ignores its stop");
        }
        // Their ends are queued to the main thread, which reports nothing
        // more through this launcher.
        m_life->alive = false;
    }
    // The final records (queued by the engines above) are written.
    m_saves.waitForDone();
}

void RunLauncher::beginQuit(std::chrono::steady_clock::time_point deadline)
{
    if (m_quitDeadline)
        return;
    m_quitDeadline = deadline;
    // A run the quit interrupts ends as stopped, not as failed by what the
    // quit cut short (a request cancelled under a node): its stop comes
    // before the quit cancels any transfer.
    for (Going& going : m_going)
        going.stop.request_stop();
}

ExecutionRun RunLauncher::placeholder(const QUuid& workflowID, const QUuid& runID) const
{
    ExecutionRun run = ExecutionRun::started(workflowID, m_deps.engine.clock->now());
    run.id = runID;
    return run;
}

void RunLauncher::announce(const QString& name, const QUuid& workflowID, const std::optional<QUuid>& runID) const
{
    QVariantMap about{{QStringLiteral("workflowID"), QVariant::fromValue(workflowID)}};
    if (runID)
        about.insert(QStringLiteral("runID"), QVariant::fromValue(*runID));
    m_deps.notifications->post(name, nullptr, about);
}

std::optional<QString> RunLauncher::saveNow(const ExecutionRun& run, const QString& what)
{
    auto saved = m_deps.runs->saveRun(run);
    if (saved)
        return std::nullopt;
    qWarning().noquote() << QStringLiteral("[Ferrowisps] Failed to save ") + what + QStringLiteral(": ")
                                + saved.error() + QStringLiteral(" (run ") + idText(run.id) + QStringLiteral(", flow ")
                                + idText(run.workflowID) + u')';
    return saved.error();
}

void RunLauncher::save(const ExecutionRun& run, const QString& what, std::function<void(std::optional<QString>)> done)
{
    m_saves.start([this, life = m_life, run, what, done = std::move(done)] {
        // The pool is the launcher's and waits for this task in its
        // destructor, so `this` is alive here.
        std::optional<QString> error = saveNow(run, what);
        if (done)
            postToMainThread([life, done, error] {
                if (life->isAlive())
                    done(error);
            });
    });
}

void RunLauncher::waitForSaves()
{
    m_saves.waitForDone();
}

ExecutionRun RunLauncher::finalRecord(const Options& options, const std::optional<QUuid>& start,
                                      const ExecutionRun& placeholder, const ExecutionRun& engineRun) const
{
    ExecutionRun run = engineRun;
    run.id = placeholder.id;
    run.workflowID = placeholder.workflowID;
    if (options.keepPlaceholderStart) {
        run.startTime = placeholder.startTime;
        run.endTime = engineRun.endTime.value_or(m_deps.engine.clock->now());
    }
    const std::optional<QString>& mark = options.startNodeMark;
    if (mark && start) {
        const auto found = run.nodeResults.find(*start);
        if (found != run.nodeResults.end()) {
            NodeExecutionRecord& record = *found;
            if (!record.annotation)
                record.annotation = *mark;
            else if (!record.annotation->contains(*mark))
                record.annotation = *record.annotation + u' ' + *mark;
        } else if (options.markWithoutRecord) {
            const QDateTime now = m_deps.engine.clock->now();
            NodeExecutionRecord record = NodeExecutionRecord::started(*start, QStringLiteral("Trigger"), QString(), now);
            record.endTime = now;
            record.status = NodeExecutionStatus::success();
            record.annotation = *mark;
            run.storeRecord(record);
        }
    }
    return run;
}

RunLauncher::Started RunLauncher::start(Request request, Finished finished)
{
    // An event stored as a running run before its trigger was answered runs
    // under that run's id; the row it has (with the event's payload) shows
    // the run until the final record replaces it.
    if (const std::optional<QUuid> recorded = RecordedRun::take(request.payload)) {
        request.runID = *recorded;
        request.options.savePlaceholder = false;
    }
    const Options& options = request.options;
    Workflow* flow = request.flow.get();
    Q_ASSERT(flow);
    const QUuid workflowID = flow->id();

    Started started;
    started.placeholder = placeholder(workflowID, request.runID);
    Q_ASSERT(options.registryEntry == RegistryEntry::None || m_deps.registry);
    if (options.registryEntry == RegistryEntry::Own)
        started.registryRunID = m_deps.registry->beginRun(workflowID);
    else if (options.registryEntry == RegistryEntry::Given)
        started.registryRunID = options.registryRunID;
    if (options.showStatusesOnFlow && options.resetStatuses)
        resetStatuses(*flow);

    if (options.announceStart)
        announce(Notifications::workflowRunStarted, workflowID);

    RunRequest engineRequest = std::move(request.engineRequest);
    engineRequest.flow = static_cast<const Workflow*>(flow);
    engineRequest.triggerNodeID = request.triggerNodeID;
    engineRequest.payload = request.payload;
    engineRequest.runID = request.runID;
    if (!engineRequest.stopSource)
        engineRequest.stopSource = std::stop_source();
    started.stop = *engineRequest.stopSource;
    // Statuses come from the engine's workers; the cards and the registry
    // belong to the main thread.
    QPointer<Workflow> weakFlow(flow);
    QPointer<RunRegistry> weakRegistry(m_deps.registry);
    const std::optional<QUuid> registryRunID = started.registryRunID;
    const bool showOnFlow = options.showStatusesOnFlow;
    RunRequest::StatusHandler callerStatus = std::move(engineRequest.statusHandler);
    engineRequest.statusHandler = [weakFlow, weakRegistry, registryRunID, showOnFlow,
                                   callerStatus](const QUuid& nodeID, const NodeExecutionStatus& status) {
        if (callerStatus)
            callerStatus(nodeID, status);
        if (!showOnFlow && !registryRunID)
            return;
        postToMainThread([weakFlow, weakRegistry, registryRunID, showOnFlow, nodeID, status] {
            if (showOnFlow && weakFlow) {
                if (const WorkflowNodePtr node = weakFlow->node(nodeID))
                    node->setExecutionStatus(status);
            }
            if (weakRegistry && registryRunID)
                weakRegistry->updateProgress(*registryRunID, nodeID, status);
        });
    };

    // An engine per run, so stopping one run never reaches another. The flow
    // is read now, on the main thread that owns it; from here the run goes
    // on without waiting for the main thread (which may be busy drawing what
    // the run's start changed): the save worker starts the engine once the
    // running record is stored, and the engine's thread queues the final
    // record's save. Only the end comes back to the main thread. The flow
    // object and the caller's functions live and die there, so they wait in
    // `m_going` until then.
    auto engine = std::make_shared<WorkflowEngine>(request.engine.value_or(m_deps.engine));
    WorkflowEngine::Prepared prepared = engine->prepare(std::move(engineRequest));
    const QUuid runID = request.runID;
    const Ending ending{options, request.triggerNodeID, bool(request.ended)};
    m_going.insert(runID, Going{request.flow, std::move(request.ended), std::move(finished), registryRunID,
                                options.registryEntry == RegistryEntry::Own, options.announceFinish, started.stop});
    {
        std::lock_guard lock(m_life->mutex);
        ++m_life->engines;
    }

    // The outcome of the placeholder's save joins the final one: a history
    // row that could not be written is reported even when the end saves.
    // Written by the save worker before the engine starts, read after it ends.
    auto placeholderError = std::make_shared<std::optional<QString>>();
    // On the engine's thread. The engine is held here (and by its task) until
    // its run has ended, wherever the launcher is by then.
    auto afterRun = [this, life = m_life, engine, runID, ending,
                     placeholderRun = started.placeholder, placeholderError](ExecutionRun engineRun) {
        // Under the lock the launcher cannot go: its destructor waits for
        // this hand-back before it waits for the saves.
        std::lock_guard lock(life->mutex);
        --life->engines;
        life->enginesDone.notify_all();
        if (!life->alive)
            return;
        const ExecutionRun record = finalRecord(ending.options, ending.triggerNodeID, placeholderRun, engineRun);
        if (ending.hasEnded) {
            postToMainThread([this, life, runID, record] {
                // A copy: the caller's function may start another run.
                const auto ended = life->isAlive() ? m_going.value(runID).ended : nullptr;
                if (ended)
                    ended(record);
            });
        }
        auto report = [this, life, runID, record, placeholderError](std::optional<QString> error) {
            if (!error)
                error = *placeholderError;
            postToMainThread([this, life, runID, record, error] {
                if (life->isAlive())
                    end(runID, record, error);
            });
        };
        if (ending.options.saveFinal)
            m_saves.start([this, record, name = ending.options.recordName, report] { report(saveNow(record, name)); });
        else
            report(std::nullopt);
    };
    if (!options.savePlaceholder) {
        engine->start(std::move(prepared), std::move(afterRun));
        return started;
    }
    // The engine starts once the running record is stored, so the history
    // shows every run that is going. The launcher's destructor waits for
    // this engine too (stopped, it ends at once and is stored as stopped).
    m_saves.start([this, engine, prepared = std::move(prepared), placeholderRun = started.placeholder,
                   placeholderError, afterRun = std::move(afterRun)]() mutable {
        *placeholderError = saveNow(placeholderRun, QStringLiteral("running record"));
        engine->start(std::move(prepared), std::move(afterRun));
    });
    return started;
}

void RunLauncher::end(const QUuid& runID, const ExecutionRun& record, const std::optional<QString>& error)
{
    const auto found = m_going.find(runID);
    if (found == m_going.end())
        return;
    // Taken out first: the caller's functions may start the next run.
    Going going = std::move(*found);
    m_going.erase(found);
    if (going.announceFinish)
        announce(Notifications::workflowRunFinished, record.workflowID, record.id);
    if (going.ownEntry && going.registryRunID)
        m_deps.registry->endRun(*going.registryRunID);
    if (going.finished)
        going.finished(Outcome{record, error, going.registryRunID});
}

RunLauncher::Outcome RunLauncher::run(Request request)
{
    const Options& options = request.options;
    Q_ASSERT(request.snapshot);
    const QUuid workflowID = request.snapshot->id;
    const ExecutionRun start = placeholder(workflowID, request.runID);
    std::optional<QString> placeholderError;
    if (options.savePlaceholder)
        placeholderError = saveNow(start, QStringLiteral("running record"));

    RunRequest engineRequest = std::move(request.engineRequest);
    engineRequest.flow = request.snapshot;
    engineRequest.triggerNodeID = request.triggerNodeID;
    engineRequest.payload = request.payload;
    engineRequest.runID = request.runID;
    WorkflowEngine engine(request.engine.value_or(m_deps.engine));
    const ExecutionRun engineRun = engine.run(std::move(engineRequest));

    Outcome outcome{finalRecord(request.options, request.triggerNodeID, start, engineRun), std::nullopt, std::nullopt};
    if (options.saveFinal)
        outcome.saveError = saveNow(outcome.run, request.options.recordName);
    if (!outcome.saveError)
        outcome.saveError = placeholderError;
    if (options.announceFinish)
        announce(Notifications::workflowRunFinished, workflowID, outcome.run.id);
    return outcome;
}
