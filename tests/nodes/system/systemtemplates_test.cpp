// The built-in flow templates that call a web API, run by the real engine
// against a loopback server.

#include "catalog/builtinnodetypes.h"
#include "catalog/nodetyperegistry.h"
#include "catalog/templates/flowtemplate.h"
#include "engine/executionerror.h"
#include "engine/nodeexecutor.h"
#include "engine/nodeexecutorregistry.h"
#include "engine/triggerloopbreaker.h"
#include "engine/workerpool.h"
#include "engine/workflowengine.h"
#include "model/workflow.h"
#include "nodes/system/systemexecutors.h"
#include "nodes/system/userinputexecutor.h"
#include "support/loopbackhttpserver.h"
#include "support/manualclock.h"

#include <gtest/gtest.h>

#include <atomic>

using Reply = LoopbackHttpServer::Reply;

namespace {

// Stands in for neighbours outside this library: the comparison node compares
// numbers, the notification node counts the alerts it would show.
class NeighbourExecutor final : public NodeExecutor {
public:
    explicit NeighbourExecutor(std::function<NodeOutput(const WorkflowNodeData&, const Payload&)> body) : m_body(std::move(body)) { }
    NodeOutput execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext&) override { return m_body(node, input); }

private:
    std::function<NodeOutput(const WorkflowNodeData&, const Payload&)> m_body;
};

// The test flag keeps the user input node from asking: nothing is ever shown.
class NoPrompts final : public UserPromptPresenting {
public:
    bool canPresent() const override { return false; }
    std::optional<QString> ask(const PromptRequest&, std::stop_token) override { return std::nullopt; }
};

class TemplateRun {
public:
    TemplateRun()
    {
        ensureBuiltInNodeTypesRegistered();
        registry = NodeExecutorRegistry::makeWithEngineExecutors();
        registerSystemExecutors(*registry, std::make_shared<NoPrompts>(), true);
        registry->registerExecutor("condition.compare", std::make_shared<NeighbourExecutor>([](const WorkflowNodeData& node, const Payload& input) {
            const double field = input.valueAtPath(node.config.value("field").stringValue().value_or(QString()))->doubleValue().value_or(0);
            const double limit = node.config.value("value").stringValue().value_or(QString()).toDouble();
            return NodeOutput::branch(field > limit ? QStringLiteral("yes") : QStringLiteral("no"), {});
        }));
        registry->registerExecutor("action.notification", std::make_shared<NeighbourExecutor>([this](const WorkflowNodeData&, const Payload&) {
            ++alerts;
            return NodeOutput::payload({});
        }));
    }

    ExecutionRun run(const QString& templateName, const QByteArray& url)
    {
        std::unique_ptr<Workflow> flow;
        for (const FlowTemplate& entry : FlowTemplate::builtIn())
            if (entry.name == templateName)
                flow = entry.builder();
        EXPECT_TRUE(flow);
        WorkflowSnapshot snapshot = flow->snapshot();
        for (WorkflowNodeData& node : snapshot.nodes)
            if (node.typeID == QLatin1String("action.api_request"))
                node.config.insert("url", QString::fromUtf8(url));
        pool.setMaxThreadCount(2);
        WorkflowEngine engine(WorkflowEngine::Dependencies { .pool = pool, .loopBreaker = breaker,
                                                             .types = NodeTypeRegistry::shared(),
                                                             .executors = *registry, .clock = clock });
        return engine.run({ .flow = &snapshot });
    }

    static const NodeExecutionRecord* recordOf(const ExecutionRun& run, const QString& typeID)
    {
        for (const NodeExecutionRecord& record : run.nodeResults)
            if (record.nodeTypeID == typeID)
                return &record;
        return nullptr;
    }

    std::unique_ptr<NodeExecutorRegistry> registry;
    ManualClock clock;
    TriggerLoopBreaker breaker { clock };
    WorkerPool pool;
    std::atomic<int> alerts = 0;
};

} // namespace

TEST(SystemTemplates, APIHealthCheckAlertsOnlyOnAnUnhealthyReply)
{
    LoopbackHttpServer server([](const LoopbackHttpServer::Request&) { return Reply::json("{\"status\":\"ok\"}"); });
    TemplateRun healthy;
    ExecutionRun run = healthy.run("API Health Check", server.url("/health"));
    EXPECT_EQ(run.status, ExecutionRunStatus::Completed);
    EXPECT_EQ(healthy.alerts, 0);
    EXPECT_EQ(server.requests().at(0).target, "/health");

    server.setHandler([](const LoopbackHttpServer::Request&) { return Reply::text(503, "maintenance"); });
    TemplateRun failing;
    run = failing.run("API Health Check", server.url("/health"));
    EXPECT_EQ(run.status, ExecutionRunStatus::Failed);
    const NodeExecutionRecord* request = TemplateRun::recordOf(run, "action.api_request");
    ASSERT_NE(request, nullptr);
    ASSERT_TRUE(request->error.has_value());
    EXPECT_TRUE(request->error->contains("503")) << request->error->toStdString();
    EXPECT_TRUE(request->error->contains("maintenance")) << request->error->toStdString();
}

TEST(SystemTemplates, AITextSummarizerHandsTheResponseBodyToThePrompt)
{
    LoopbackHttpServer server([](const LoopbackHttpServer::Request&) { return Reply::json("{\"article\":\"Long text\"}"); });
    TemplateRun summarizer;
    const ExecutionRun run = summarizer.run("AI Text Summarizer", server.url("/content"));
    const NodeExecutionRecord* prompt = TemplateRun::recordOf(run, "ai.prompt");
    ASSERT_NE(prompt, nullptr);
    ASSERT_TRUE(prompt->inputPayload.has_value());
    EXPECT_EQ(prompt->inputPayload->data.value("responseBody"),
              PayloadValue::json({ { "article", PayloadValue::string("Long text") } }));
}
