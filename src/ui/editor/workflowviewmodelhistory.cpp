#include "ui/editor/workflowviewmodel.h"

#include "engine/subflowplayback.h"
#include "store/viewers/logviewerstore.h"
#include "store/viewers/timeseriesstore.h"
#include "nodes/logic/viewerexecutors.h"
#include "store/executionstore.h"
#include "store/viewers/filelogstore.h"
#include "ui/editor/internal/editorinternals.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// What a past run shows in a log viewer is masked the way live log lines
// are: a bearer token in a stored input never reappears in the clear.
PayloadValue maskedForDisplay(const PayloadValue& value)
{
    switch (value.type()) {
    case PayloadValue::Type::String:
        return PayloadValue::string(PayloadValue::maskedBearerText(value.text()));
    case PayloadValue::Type::Json: {
        PayloadMap map = value.jsonData();
        for (auto it = map.begin(); it != map.end(); ++it)
            it.value() = maskedForDisplay(it.value());
        return PayloadValue::json(map);
    }
    case PayloadValue::Type::Array: {
        PayloadList list = value.arrayData();
        for (PayloadValue& element : list)
            element = maskedForDisplay(element);
        return PayloadValue::array(list);
    }
    default:
        return value;
    }
}

// The text of a condition's evaluation value; only whether it contains
// "→ Yes" matters, so numbers and Booleans (which never do) need no text.
std::optional<QString> evaluationText(const PayloadValue& value)
{
    switch (value.type()) {
    case PayloadValue::Type::String:
    case PayloadValue::Type::File:
        return value.text();
    case PayloadValue::Type::Json:
    case PayloadValue::Type::Array:
        return value.stringValue();
    case PayloadValue::Type::Number:
    case PayloadValue::Type::Boolean:
        return value.stringValue().value_or(QString());
    default:
        return std::nullopt;
    }
}

bool isLiveBlobReference(const std::optional<Payload>& payload)
{
    if (!payload)
        return false;
    for (const PayloadValue& value : payload->data) {
        if (value.type() == PayloadValue::Type::BlobRef)
            return true;
    }
    return false;
}

}  // namespace

void WorkflowViewModel::readInBackground(std::function<void()> work)
{
    m_background.start(std::move(work));
}

void WorkflowViewModel::loadHistory(std::function<void()> then)
{
    ++m_historyLoads;
    ExecutionStore* store = m_deps.executions;
    const QUuid workflowID = m_workflow->id();
    const QPointer<WorkflowViewModel> self(this);
    readInBackground([store, workflowID, self, then = std::move(then)] {
        HistoryPage page;
        if (auto rows = store->runs(workflowID, kPageSize, 0)) {
            QList<ExecutionRun> runs;
            runs.reserve(rows->size());
            for (const ExecutionRunSummary& row : *rows)
                runs << ExecutionStore::makeRun(row);
            page.runs = std::move(runs);
            if (auto count = store->runCount(workflowID))
                page.count = *count;
            else
                page.countError = count.error().errorDescription();
        } else {
            page.runsError = rows.error().errorDescription();
        }
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, page, then] {
            if (self)
                self->firstPageRead(page, then);
        }, Qt::QueuedConnection);
    });
}

void WorkflowViewModel::firstPageRead(const HistoryPage& page, const std::function<void()>& then)
{
    --m_historyLoads;
    if (!page.runsError.isEmpty() || !page.countError.isEmpty())
        qCWarning(lcWorkflowViewModel).noquote()
            << "Failed to load execution history:" << (page.runsError.isEmpty() ? page.countError : page.runsError);
    if (page.runs) {
        const ExecutionRun* live = nullptr;
        if (m_liveRunID) {
            for (const ExecutionRun& run : m_runHistory) {
                if (run.id == *m_liveRunID) {
                    live = &run;
                    break;
                }
            }
        }
        if (live) {
            const ExecutionRun kept = *live;
            QList<ExecutionRun> history{kept};
            for (const ExecutionRun& run : *page.runs) {
                if (run.id != kept.id)
                    history << run;
            }
            setRunHistory(history);
            setLastRun(kept);
        } else {
            setRunHistory(*page.runs);
            setLastRun(page.runs->isEmpty() ? std::nullopt : std::optional<ExecutionRun>(page.runs->first()));
        }
        if (page.count) {
            setTotalRunCount(*page.count);
            setHasMoreRuns(page.runs->size() < *page.count);
        }
    }
    if (then)
        then();
    emit historyLoadFinished();
}

void WorkflowViewModel::loadMoreRuns()
{
    if (!m_hasMoreRuns || m_pageLoading)
        return;
    // The page continues below the oldest stored run on show; the live run's
    // placeholder is not stored and does not count.
    std::optional<ExecutionRun> oldest;
    for (auto it = m_runHistory.crbegin(); it != m_runHistory.crend(); ++it) {
        if (!(m_liveRunID && it->id == *m_liveRunID && it->status == ExecutionRunStatus::Running)) {
            oldest = *it;
            break;
        }
    }
    m_pageLoading = true;
    ++m_historyLoads;
    ExecutionStore* store = m_deps.executions;
    const QUuid workflowID = m_workflow->id();
    const QPointer<WorkflowViewModel> self(this);
    readInBackground([store, workflowID, self, oldest] {
        HistoryPage page;
        auto rows = oldest ? store->runsBefore(workflowID, oldest->startTime, oldest->id, kPageSize)
                           : store->runs(workflowID, kPageSize, 0);
        if (rows) {
            QList<ExecutionRun> runs;
            for (const ExecutionRunSummary& row : *rows)
                runs << ExecutionStore::makeRun(row);
            page.runs = std::move(runs);
        } else {
            page.runsError = rows.error().errorDescription();
        }
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, page] {
            if (self)
                self->morePageRead(page);
        }, Qt::QueuedConnection);
    });
}

void WorkflowViewModel::morePageRead(const HistoryPage& page)
{
    --m_historyLoads;
    m_pageLoading = false;
    if (!page.runs) {
        qCWarning(lcWorkflowViewModel).noquote() << "Failed to load more history:" << page.runsError;
        emit historyLoadFinished();
        return;
    }
    QSet<QUuid> shown;
    for (const ExecutionRun& run : m_runHistory)
        shown.insert(run.id);
    QList<ExecutionRun> history = m_runHistory;
    for (const ExecutionRun& run : *page.runs) {
        if (!shown.contains(run.id))
            history << run;
    }
    setRunHistory(history);
    qint64 stored = 0;
    for (const ExecutionRun& run : m_runHistory)
        stored += (m_liveRunID && run.id == *m_liveRunID) ? 0 : 1;
    setHasMoreRuns(page.runs->size() == kPageSize && stored < m_totalRunCount);
    emit historyLoadFinished();
}

bool WorkflowViewModel::isViewingHistoricalRun() const
{
    return m_selectedRunID && m_selectedRunID != m_liveRunID && !m_isRunning;
}

std::optional<ExecutionRun> WorkflowViewModel::selectedRun() const
{
    if (!m_selectedRunID)
        return m_runHistory.isEmpty() ? std::nullopt : std::optional<ExecutionRun>(m_runHistory.first());
    for (const ExecutionRun& run : m_runHistory) {
        if (run.id == *m_selectedRunID)
            return run;
    }
    return std::nullopt;
}

void WorkflowViewModel::selectRun(const QUuid& runID)
{
    setSelectedRunID(runID);
    const auto found = std::find_if(m_runHistory.cbegin(), m_runHistory.cend(),
                                    [&](const ExecutionRun& run) { return run.id == runID; });
    if (found == m_runHistory.cend() || runID == m_liveRunID)
        return;
    const bool hasBlobs = std::any_of(found->nodeResults.cbegin(), found->nodeResults.cend(),
                                      [](const NodeExecutionRecord& record) {
                                          return isLiveBlobReference(record.inputPayload)
                                                 || isLiveBlobReference(record.outputPayload);
                                      });
    if (!hasBlobs)
        return;
    ExecutionStore* store = m_deps.executions;
    const QPointer<WorkflowViewModel> self(this);
    const ExecutionRun run = *found;
    readInBackground([store, self, run] {
        const ExecutionRun loaded = store->loadBlobs(run);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, loaded] {
            if (!self)
                return;
            QList<ExecutionRun> history = self->m_runHistory;
            for (ExecutionRun& entry : history) {
                if (entry.id == loaded.id) {
                    entry = loaded;
                    self->setRunHistory(history);
                    return;
                }
            }
        }, Qt::QueuedConnection);
    });
}

void WorkflowViewModel::applyRunAnnotations()
{
    const std::optional<ExecutionRun> run = selectedRun();
    if (!run || m_isRunning || run->id == m_liveRunID)
        return;
    for (const WorkflowNodePtr& node : m_workflow->nodes()) {
        const auto record = run->nodeResults.constFind(node->id());
        if (record == run->nodeResults.cend()) {
            node->setExecutionStatus(NodeExecutionStatus::idle());
            node->setExecutionAnnotation(std::nullopt);
            continue;
        }
        node->setExecutionStatus(record->status);
        node->setExecutionAnnotation(record->status.is(NodeExecutionStatus::Kind::disabled) ? std::nullopt
                                                                                             : record->annotation);
    }
    refreshKeepAwakeCountdowns();

    QSet<QUuid> taken;
    for (const Connection& connection : m_workflow->connections()) {
        const auto record = run->nodeResults.constFind(connection.sourceNodeID);
        if (record == run->nodeResults.cend() || !record->status.is(NodeExecutionStatus::Kind::success))
            continue;
        const bool branch = connection.sourcePortID == u"outlet_yes" || connection.sourcePortID == u"outlet_no";
        bool lit = false;
        if (record->annotation) {
            lit = connection.sourcePortID == QStringLiteral("outlet_") + record->annotation->toLower();
        } else if (!branch) {
            lit = true;
        } else if (record->outputPayload) {
            const auto value = record->outputPayload->data.constFind(QStringLiteral("_eval.result"));
            if (value != record->outputPayload->data.constEnd()) {
                if (const auto text = evaluationText(*value)) {
                    const QString port = text->contains(QStringLiteral("→ Yes")) ? QStringLiteral("outlet_yes")
                                                                                  : QStringLiteral("outlet_no");
                    lit = connection.sourcePortID == port;
                }
            }
        }
        if (lit)
            taken.insert(connection.id);
    }
    setGlow(m_historicalGlow, taken, &WorkflowViewModel::historicalGlowConnectionIDsChanged, false);

    LogViewerStore& viewers = LogViewerStore::shared();
    for (const WorkflowNodePtr& node : m_workflow->nodes()) {
        if (node->typeID() != EditorTypes::logViewer)
            continue;
        const auto record = run->nodeResults.constFind(node->id());
        if (record == run->nodeResults.cend() || !record->inputPayload) {
            viewers.removePayload(node->id());
            continue;
        }
        PayloadMap shown;
        for (auto it = record->inputPayload->data.cbegin(); it != record->inputPayload->data.cend(); ++it)
            shown.insert(it.key(), maskedForDisplay(LogViewerExecutor::expandEmbeddedJSON(it.value())));
        viewers.setPayload(node->id(), PayloadValue::json(shown));
    }
    newCanvasRefreshToken();
}

void WorkflowViewModel::clearRunAnnotations()
{
    for (const WorkflowNodePtr& node : m_workflow->nodes()) {
        node->setExecutionStatus(NodeExecutionStatus::idle());
        node->setExecutionAnnotation(std::nullopt);
        if (node->typeID() == EditorTypes::logViewer)
            LogViewerStore::shared().removePayload(node->id());
    }
    refreshKeepAwakeCountdowns();
    setGlow(m_historicalGlow, {}, &WorkflowViewModel::historicalGlowConnectionIDsChanged, true);
    newCanvasRefreshToken();
}

void WorkflowViewModel::resetRunPresentation(bool clearTimeSeries)
{
    setExecutionResults({});
    setGlow(m_historicalGlow, {}, &WorkflowViewModel::historicalGlowConnectionIDsChanged, true);
    setGlow(m_streamingGlow, {}, &WorkflowViewModel::streamingGlowConnectionIDsChanged, true);
    setGlow(m_liveGlow, {}, &WorkflowViewModel::liveExecutionGlowConnectionIDsChanged, true);
    for (const WorkflowNodePtr& node : m_workflow->nodes()) {
        node->setExecutionStatus(NodeExecutionStatus::idle());
        node->setExecutionAnnotation(std::nullopt);
        const QString type = node->typeID();
        if (type == EditorTypes::logViewer)
            LogViewerStore::shared().removePayload(node->id());
        else if (type == EditorTypes::fileLogViewer)
            FileLogStore::shared().entries.remove(node->id());
        else if (type == EditorTypes::timeSeriesViewer && clearTimeSeries)
            TimeSeriesStore::shared().remove(node->id());
    }
    refreshKeepAwakeCountdowns();
    if (m_previewSession)
        m_previewSession->reset();
}

void WorkflowViewModel::startStreamingGlow(const QUuid& nodeID)
{
    const QSet<QUuid> downstream = m_workflow->downstreamNodeIDs(nodeID);
    QSet<QUuid> lit;
    for (const Connection& connection : m_workflow->connections()) {
        if (connection.sourceNodeID == nodeID || downstream.contains(connection.sourceNodeID))
            lit.insert(connection.id);
    }
    setGlow(m_streamingGlow, lit, &WorkflowViewModel::streamingGlowConnectionIDsChanged, false);
}

void WorkflowViewModel::clearStreamingGlow()
{
    setGlow(m_streamingGlow, {}, &WorkflowViewModel::streamingGlowConnectionIDsChanged, true);
}

namespace {

std::optional<Payload> lastInput(const QList<ExecutionRun>& history, const std::optional<ExecutionRun>& lastRun,
                                 const QUuid& nodeID)
{
    const ExecutionRun* run = !history.isEmpty() ? &history.first() : (lastRun ? &*lastRun : nullptr);
    if (!run)
        return std::nullopt;
    const auto record = run->nodeResults.constFind(nodeID);
    if (record == run->nodeResults.cend())
        return std::nullopt;
    return record->inputPayload;
}

QStringList sortedKeys(const Payload& payload)
{
    QStringList keys;
    for (auto it = payload.data.cbegin(); it != payload.data.cend(); ++it)
        keys << it.key();
    std::sort(keys.begin(), keys.end());
    return keys;
}

}  // namespace

QList<Payload::VariableSuggestion> WorkflowViewModel::lastRunInputKeys(const QUuid& nodeID) const
{
    QList<Payload::VariableSuggestion> rows;
    if (const auto input = lastInput(m_runHistory, m_lastRun, nodeID)) {
        for (const QString& key : sortedKeys(*input))
            rows.append({key, QStringLiteral("Seen in the last run")});
    }
    return rows;
}

QList<Payload::VariableSuggestion> WorkflowViewModel::lastRunNestedVariables(const QUuid& nodeID) const
{
    QList<Payload::VariableSuggestion> rows;
    const auto input = lastInput(m_runHistory, m_lastRun, nodeID);
    if (!input)
        return rows;
    QSet<QString> seen;
    for (const QString& key : sortedKeys(*input)) {
        const PayloadValue value = input->data.value(key);
        if (value.type() == PayloadValue::Type::Json || value.type() == PayloadValue::Type::Array)
            Payload::variableSuggestions(value, key, 1, 4, rows, 60, seen);
    }
    return rows;
}

// --- runs started elsewhere --------------------------------------------------------

void WorkflowViewModel::mirrorExternalRunIfNeeded()
{
    if (m_ownsLiveRun)
        return;
    const auto& runs = m_deps.registry->activeRuns();
    const bool active = std::any_of(runs.cbegin(), runs.cend(), [&](const RunRegistry::RunInfo& info) {
        return info.workflowID == m_workflow->id() && !m_ownRegistryRuns.contains(info.id);
    });
    if (!active) {
        if (m_isMirroringExternalRun)
            stopMirroringExternalRun();
        return;
    }
    if (!m_isMirroringExternalRun) {
        setMirroring(true);
        setRunning(true);
        setShouldExpandDrawer(true);
        resetRunPresentation(false);
        // Once the history is in, the followed run's stored row (if its
        // starter saved one while running) becomes the live entry.
        loadHistory([this] {
            if (!m_isMirroringExternalRun)
                return;
            for (const ExecutionRun& run : m_runHistory) {
                if (run.status == ExecutionRunStatus::Running) {
                    setLiveRunID(run.id);
                    setSelectedRunID(run.id);
                    return;
                }
            }
        });
    }
    if (const auto progress = m_deps.registry->activeRun(m_workflow->id()))
        applyMirroredProgress(*progress);
}

void WorkflowViewModel::stopMirroringExternalRun()
{
    if (!m_isMirroringExternalRun)
        return;
    setMirroring(false);
    setRunning(false);
    setLiveRunID(std::nullopt);
    loadHistory([this] {
        if (m_runHistory.isEmpty())
            return;
        setSelectedRunID(m_runHistory.first().id);
        applyRunAnnotations();
    });
}

void WorkflowViewModel::applyMirroredProgress(const RunRegistry::RunProgress& progress)
{
    for (const QUuid& id : progress.completedNodeIDs) {
        if (const WorkflowNodePtr node = m_workflow->node(id)) {
            node->setExecutionStatus(progress.failedNodeIDs.contains(id) ? NodeExecutionStatus::failed(QString())
                                                                         : NodeExecutionStatus::success());
        }
    }
    if (progress.currentNodeID) {
        if (const WorkflowNodePtr node = m_workflow->node(*progress.currentNodeID))
            node->setExecutionStatus(NodeExecutionStatus::running());
    }
}
