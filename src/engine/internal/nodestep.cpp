#include "engine/internal/enginerun.h"

#include "engine/aiexecutionerror.h"
#include "engine/executionerror.h"
#include "engine/internal/engineconstants.h"
#include "engine/internal/recordids.h"
#include "engine/nodeexecutor.h"
#include "engine/nodeexecutorregistry.h"
#include "engine/runferrowisperror.h"
#include "platform/wallclock.h"
#include "model/nodeoutput.h"

namespace {

QString disabledAnnotation(const std::optional<QString>& passthroughOutletID, const QString& label)
{
    if (!passthroughOutletID)
        return QStringLiteral("Disabled \u2014 passed through");
    if (*passthroughOutletID == QLatin1String("outlet_yes"))
        return QStringLiteral("Disabled \u2014 continued via ") + label;
    if (*passthroughOutletID == EngineConstants::doneOutlet)
        return QStringLiteral("Disabled \u2014 0 iterations, continued via ") + label;
    return QStringLiteral("Disabled \u2014 passed through via ") + label;
}

NodeResult failedResult(NodeResult result, const StepEnvironment& env, const QString& message,
                        bool withRecordHandler)
{
    const RunGraph::Node& node = env.graph->nodes[size_t(result.index)];
    result.record.endTime = env.clock->now();
    result.record.status = NodeExecutionStatus::failed(message);
    result.record.error = message;
    env.context->reportStatus(node.id, result.record.status);
    if (withRecordHandler && env.recordHandler)
        env.recordHandler(result.record);
    return result;
}

NodeResult disabledResult(NodeResult result, const StepEnvironment& env, const Payload& input)
{
    const RunGraph::Node& node = env.graph->nodes[size_t(result.index)];
    NodeExecutionRecord& record = result.record;
    // A live run showed the node as incoming first: it starts after that.
    const QDateTime now = env.clock->now();
    if (env.paced)
        record.startTime = now;
    record.endTime = now;
    record.status = NodeExecutionStatus::disabled();
    record.inputPayload = input;
    record.outputPayload = input;
    record.annotation = disabledAnnotation(node.passthroughOutletID, node.passthroughLabel);
    if (node.passthroughOutletID)
        record.error = EngineConstants::branchMarker + QString(*node.passthroughOutletID).remove(EngineConstants::outletPrefix);
    env.context->reportStatus(node.id, record.status);
    return result;
}

} // namespace

NodeResult executeNode(const StepEnvironment& env, int index, const Payload& input, bool withRecordHandler)
{
    const RunGraph::Node& node = env.graph->nodes[size_t(index)];
    LiveExecutionContext& context = *env.context;
    NodeResult result;
    result.index = index;
    // A stopped run starts no further node, not even one that was already
    // handed to a task or is waiting out its paced pause.
    if (context.isCancelled()) {
        result.ran = false;
        return result;
    }
    // One stamp for the start and one for the end: the clock is read twice
    // per node step (a live run's pacing reads it once more).
    result.record = startedRecord(node.id, node.displayName, node.typeID, env.clock->now());
    result.record.inputPayload = input;

    if (env.paced && !node.incoming.isEmpty()) {
        context.reportStatus(node.id, NodeExecutionStatus::incoming());
        env.clock->sleepFor(EngineConstants::incomingSeconds, context.stopToken());
        if (context.isCancelled()) {
            result.ran = false;
            return result;
        }
    }
    if (node.disabled)
        return disabledResult(std::move(result), env, input);

    context.reportStatus(node.id, NodeExecutionStatus::running());
    NodeExecutor* executor = env.executors[size_t(index)].get();
    if (!executor)
        return failedResult(std::move(result), env, ExecutionError::noExecutor(node.typeID).textualForm(),
                            withRecordHandler);

    std::chrono::steady_clock::time_point began;
    if (env.paced)
        began = env.clock->monotonicNow();
    std::optional<NodeOutput> output;
    try {
        output = executor->execute(node.data, input, context);
    } catch (const ExecutionError& error) {
        return failedResult(std::move(result), env, error.textualForm(), withRecordHandler);
    } catch (const AIExecutionError& error) {
        return failedResult(std::move(result), env, error.textualForm(), withRecordHandler);
    } catch (const RunFerrowispError& error) {
        return failedResult(std::move(result), env, error.defaultText(), withRecordHandler);
    } catch (const std::exception& error) {
        return failedResult(std::move(result), env, QString::fromUtf8(error.what()), withRecordHandler);
    } catch (...) {
        return failedResult(std::move(result), env, QStringLiteral("unknown error"), withRecordHandler);
    }
    if (env.paced) {
        const qint64 elapsed
            = std::chrono::duration_cast<std::chrono::milliseconds>(env.clock->monotonicNow() - began).count();
        if (elapsed < EngineConstants::minimumRunningMs)
            env.clock->sleepFor(double(EngineConstants::minimumRunningMs - elapsed) / 1000.0, context.stopToken());
    }

    NodeExecutionRecord& record = result.record;
    record.endTime = env.clock->now();
    record.status = NodeExecutionStatus::success();
    std::optional<QString> branchLabel;
    if (const Payload* plain = output->as<Payload>()) {
        record.outputPayload = input.merging(*plain);
    } else if (const auto* branch = output->as<NodeOutput::Branch>()) {
        record.outputPayload = input.merging(branch->payload);
        record.annotation = branch->outletLabel;
        branchLabel = branch->outletLabel;
        context.setNodeAnnotation(node.id, branchLabel);
    } else if (const auto* forEach = output->as<NodeOutput::ForEach>()) {
        record.outputPayload = input;
        result.loop = LoopRequest { LoopRequest::Kind::ForEach, forEach->items, {}, std::nullopt, EngineConstants::loopOutlet };
    } else if (const auto* loop = output->as<NodeOutput::WhileLoop>()) {
        record.outputPayload = input;
        result.loop = LoopRequest { LoopRequest::Kind::WhileLoop, {}, loop->seed, loop->condition, EngineConstants::loopOutlet };
    } else if (const auto* routed = output->as<NodeOutput::Routed>()) {
        // Later outlets win for equal keys.
        Payload merged = input;
        for (auto it = routed->outlets.cbegin(); it != routed->outlets.cend(); ++it)
            merged = merged.merging(it.value());
        record.outputPayload = merged;
        record.outletPayloads = routed->outlets;
    } else if (const auto* scalar = output->as<NodeOutput::ForEachWithScalar>()) {
        record.outputPayload = input.merging(scalar->scalarPayload);
        result.loop = LoopRequest { LoopRequest::Kind::ForEachWithScalar, scalar->items, {}, std::nullopt,
                                    scalar->loopOutlet };
    }
    context.reportStatus(node.id, record.status);
    if (branchLabel)
        record.error = EngineConstants::branchMarker + *branchLabel;
    return result;
}

