// The cost the script and API request nodes add over what they wrap: a script
// node running `true` against a bare start of the same interpreter, and GETs
// through the API request node against a loopback server.
#include "engine/liveexecutioncontext.h"
#include "platform/wallclock.h"
#include "nodes/system/apirequestexecutor.h"
#include "nodes/system/scriptexecutor.h"
#include "platform/httpclient.h"
#include "platform/processrunner.h"

#include "../tests/support/loopbackhttpserver.h"

#include <benchmark/benchmark.h>

namespace {

struct BenchContext {
    BenchContext()
    {
        context = std::make_unique<LiveExecutionContext>(
            LiveExecutionContext::Setup{.runID = QUuid::createUuid(), .clock = clock});
    }
    SystemClock clock;
    std::unique_ptr<LiveExecutionContext> context;
};

WorkflowNodeData node(const QString& typeID, const AnyCodable::Map& config)
{
    WorkflowNodeData data;
    data.id = QUuid::createUuid();
    data.typeID = typeID;
    data.config = config;
    return data;
}

const Payload sampleInput {
    { "name", PayloadValue::string("report.pdf") },
    { "size", PayloadValue::number(52311) },
    { "tags", PayloadValue::array({ PayloadValue::string("a"), PayloadValue::string("b") }) },
};

void BM_BareSpawnBashTrue(benchmark::State& state)
{
    ProcessSpec spec;
    spec.program = QStringLiteral("/bin/bash");
    spec.arguments = { QStringLiteral("-c"), QStringLiteral("true") };
    for (auto _ : state) {
        auto outcome = runProcess(spec);
        benchmark::DoNotOptimize(outcome);
    }
}
BENCHMARK(BM_BareSpawnBashTrue)->Unit(benchmark::kMillisecond);

void BM_ScriptNodeBashTrue(benchmark::State& state)
{
    BenchContext run;
    ScriptExecutor executor;
    const WorkflowNodeData script = node("action.script", { { "script", "true" } });
    for (auto _ : state) {
        NodeOutput output = executor.execute(script, sampleInput, *run.context);
        benchmark::DoNotOptimize(output);
    }
}
BENCHMARK(BM_ScriptNodeBashTrue)->Unit(benchmark::kMillisecond);

void BM_APIRequestNode1000Gets(benchmark::State& state)
{
    LoopbackHttpServer server([](const LoopbackHttpServer::Request&) {
        return LoopbackHttpServer::Reply::json("{\"status\":\"ok\",\"items\":[1,2,3]}");
    });
    BenchContext run;
    APIRequestExecutor executor(std::make_shared<HttpClient>());
    const WorkflowNodeData request = node("action.api_request",
        { { "url", QString::fromUtf8(server.url("/items?name={{name}}")) }, { "authType", "bearer" }, { "authBearerToken", "t" } });
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            NodeOutput output = executor.execute(request, sampleInput, *run.context);
            benchmark::DoNotOptimize(output);
        }
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_APIRequestNode1000Gets)->Unit(benchmark::kMillisecond);

} // namespace
