#include "engine/runlauncher.h"

#include "engine/executionrunsaving.h"
#include "engine/runregistry.h"
#include "model/workflow.h"
#include "platform/mainthreadcall.h"
#include "platform/notificationcenter.h"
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
    : QObject(parent), m_deps(std::move(dependencies))
{
    // One save at a time, in the order asked: a run's placeholder is always
    // written before its final record.
    m_saves.setMaxThreadCount(1);
}

RunLauncher::~RunLauncher()
{
    m_saves.waitForDone();
}

ExecutionRun RunLauncher::placeholder(const QUuid& workflowID, const QUuid& runID) const
{
    ExecutionRun run = ExecutionRun::started(workflowID, m_deps.engine.clock->now());
    run.id = runID;
    return run;
}

void RunLauncher::announce(const QString& name, const QUuid& workflowID) const
{
    m_deps.notifications->post(name, nullptr, {{QStringLiteral("workflowID"), QVariant::fromValue(workflowID)}});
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
    QPointer<RunLauncher> self(this);
    m_saves.start([this, self, run, what, done = std::move(done)] {
        // The pool is the launcher's and waits for this task in its
        // destructor, so `this` is alive here.
        std::optional<QString> error = saveNow(run, what);
        if (done)
            postToMainThread([self, done, error] {
                if (self)
                    done(error);
            });
    });
}

void RunLauncher::waitForSaves()
{
    m_saves.waitForDone();
}

ExecutionRun RunLauncher::finalRecord(const Request& request, const ExecutionRun& placeholder,
                                      const ExecutionRun& engineRun) const
{
    ExecutionRun run = engineRun;
    run.id = placeholder.id;
    run.workflowID = placeholder.workflowID;
    if (request.options.keepPlaceholderStart) {
        run.startTime = placeholder.startTime;
        run.endTime = engineRun.endTime.value_or(m_deps.engine.clock->now());
    }
    const std::optional<QString>& mark = request.options.startNodeMark;
    const std::optional<QUuid>& start = request.triggerNodeID;
    if (mark && start) {
        const auto found = run.nodeResults.find(*start);
        if (found != run.nodeResults.end()) {
            NodeExecutionRecord& record = *found;
            if (!record.annotation)
                record.annotation = *mark;
            else if (!record.annotation->contains(*mark))
                record.annotation = *record.annotation + u' ' + *mark;
        } else if (request.options.markWithoutRecord) {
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

    // An engine per run, so stopping one run never reaches another.
    auto engine = std::make_shared<WorkflowEngine>(request.engine.value_or(m_deps.engine));
    const ExecutionRun placeholderRun = started.placeholder;
    const bool ownEntry = options.registryEntry == RegistryEntry::Own;
    // The outcome of the placeholder's save joins the final one: a history
    // row that could not be written is reported even when the end saves.
    auto placeholderError = std::make_shared<std::optional<QString>>();
    const bool savePlaceholder = options.savePlaceholder;
    auto go = [this, engine, engineRequest = std::move(engineRequest), request = std::move(request), placeholderRun,
               placeholderError, registryRunID, ownEntry, finished = std::move(finished)]() mutable {
        // The flow object stays alive (and keeps showing statuses) until the
        // run is handed back. The run comes back through the main-thread
        // queue, whose hand-over ThreadSanitizer sees (a future's does not).
        auto back = [self = QPointer<RunLauncher>(this), engine, request = std::move(request), placeholderRun,
                     placeholderError, registryRunID, ownEntry,
                     finished = std::move(finished)](const ExecutionRun& engineRun) {
            if (!self)
                return;
            RunLauncher* launcher = self.data();
            const ExecutionRun record = launcher->finalRecord(request, placeholderRun, engineRun);
            if (request.ended)
                request.ended(record);
            auto end = [launcher, request, record, placeholderError, registryRunID, ownEntry,
                        finished](std::optional<QString> error) {
                if (!error)
                    error = *placeholderError;
                if (request.options.announceFinish)
                    launcher->announce(Notifications::workflowRunFinished, record.workflowID);
                if (ownEntry && registryRunID)
                    launcher->m_deps.registry->endRun(*registryRunID);
                if (finished)
                    finished(Outcome{record, error, registryRunID});
            };
            if (request.options.saveFinal)
                launcher->save(record, request.options.recordName, std::move(end));
            else
                end(std::nullopt);
        };
        engine->start(std::move(engineRequest), [back = std::move(back)](ExecutionRun engineRun) mutable {
            postToMainThread([back = std::move(back), engineRun = std::move(engineRun)]() mutable {
                back(engineRun);
            });
        });
    };
    if (!savePlaceholder) {
        go();
        return started;
    }
    // The engine starts once the running record is stored, so the history
    // shows every run that is going.
    auto pending = std::make_shared<decltype(go)>(std::move(go));
    save(started.placeholder, QStringLiteral("running record"),
         [placeholderError, pending](std::optional<QString> error) {
             *placeholderError = std::move(error);
             (*pending)();
         });
    return started;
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

    Outcome outcome{finalRecord(request, start, engineRun), std::nullopt, std::nullopt};
    if (options.saveFinal)
        outcome.saveError = saveNow(outcome.run, request.options.recordName);
    if (!outcome.saveError)
        outcome.saveError = placeholderError;
    if (options.announceFinish)
        announce(Notifications::workflowRunFinished, workflowID);
    return outcome;
}
