#pragma once

#include "engine/liveexecutioncontext.h"
#include "model/workflowsnapshot.h"
#include "platform/permissionprober.h"
#include "support/manualclock.h"

#include <QUuid>

#include <memory>

// One run's context over a manual clock, for calling an executor directly.
class TestRunContext {
public:
    TestRunContext()
    {
        context = std::make_unique<LiveExecutionContext>(LiveExecutionContext::Setup{
            .workflowID = QUuid::createUuid(),
            .runID = QUuid::createUuid(),
            .clock = clock,
        });
    }
    void cancel() { context->cancel(); }

    ManualClock clock;
    std::unique_ptr<LiveExecutionContext> context;
};

inline WorkflowNodeData systemNode(const QString& typeID, const AnyCodable::Map& config = {})
{
    WorkflowNodeData node;
    node.id = QUuid::createUuid();
    node.typeID = typeID;
    node.config = config;
    return node;
}

// A prober that gives one answer for every permission.
class FixedProber final : public PermissionProber {
public:
    explicit FixedProber(PermissionStatus status) : answer(status) { }
    PermissionStatus status(PermissionKind) const override { return answer; }
    PermissionStatus answer;
};
