#pragma once

// Calls one executor directly, the way the engine does, with a run context
// over a manual clock that records the card annotations it is given.

#include "engine/liveexecutioncontext.h"
#include "engine/nodeexecutor.h"
#include "model/workflowsnapshot.h"
#include "support/manualclock.h"

#include <QList>
#include <QPair>

#include <mutex>

class LogicRun {
public:
    LogicRun()
        : context(LiveExecutionContext::Setup {
              std::nullopt, QUuid::createUuid(), {}, {}, {}, {},
              [this](const QUuid& id, const std::optional<QString>& text) {
                  std::lock_guard lock(m_mutex);
                  m_annotations.append({ id, text });
              },
              clock, false })
    {
    }

    static WorkflowNodeData node(const QString& typeID, const AnyCodable::Map& config = {})
    {
        WorkflowNodeData data;
        data.id = QUuid::createUuid();
        data.typeID = typeID;
        data.config = config;
        return data;
    }

    NodeOutput run(NodeExecutor& executor, const WorkflowNodeData& node, const Payload& input)
    {
        return executor.execute(node, input, context);
    }

    // What follows the node: its plain output set over its input, as the
    // engine records it.
    Payload payloadOf(NodeExecutor& executor, const WorkflowNodeData& node, const Payload& input)
    {
        const NodeOutput output = run(executor, node, input);
        const Payload* payload = output.as<Payload>();
        return payload ? input.merging(*payload) : Payload({ { "__not_a_payload_output", PayloadValue::boolean(true) } });
    }

    QList<std::optional<QString>> annotations() const
    {
        std::lock_guard lock(m_mutex);
        QList<std::optional<QString>> texts;
        for (const auto& entry : m_annotations)
            texts.append(entry.second);
        return texts;
    }

    ManualClock clock;
    LiveExecutionContext context;

private:
    mutable std::mutex m_mutex;
    QList<QPair<QUuid, std::optional<QString>>> m_annotations;
};
