// The tour's re-check on an open 500-node flow, which runs on every change of
// the flow's node, connection or result count: each step's check walks the
// nodes (and, on the connect step, the connections) without changing state.
#include "catalog/nodetyperegistry.h"
#include "platform/notificationcenter.h"
#include "platform/preferences.h"
#include "support/editormodel.h"
#include "ui/coach/coachtourcontroller.h"
#include "ui/common/onboardingmanager.h"

#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

void defineType(NodeTypeRegistry& types, const QString& id, NodeCategory category)
{
    NodeTypeDefinition definition;
    definition.id = id;
    definition.name = id;
    definition.category = category;
    types.registerDefinition(definition);
}

// Steps 3 to 6 on a flow of 500 delay nodes in a chain: nothing of the tour
// is there, so every check walks the whole flow and the tour stays.
void BM_EvaluateOn500NodeFlow(benchmark::State& state)
{
    NodeTypeRegistry types;
    defineType(types, "action.delay", NodeCategory::Action);
    defineType(types, "trigger.directory_changed", NodeCategory::Trigger);
    auto flow = std::make_shared<Workflow>(QUuid::createUuid(), QStringLiteral("Bench"), types, SystemClock::shared());
    QUuid previous;
    for (int i = 0; i < 500; ++i) {
        auto node = std::make_shared<WorkflowNode>(QUuid::createUuid(), i == 0 ? "trigger.directory_changed" : "action.delay",
                                                   QPointF(i * 240, 0), AnyCodable::Map{});
        flow->putNode(node);
        if (!previous.isNull())
            flow->putConnection({QUuid::createUuid(), previous, "outlet_output", node->id(), "inlet_input"});
        previous = node->id();
    }
    BenchEditorModel bench(types, flow);
    QTemporaryDir dir;
    Preferences preferences(std::make_unique<QSettings>(dir.filePath("p.ini"), QSettings::IniFormat));
    OnboardingManager onboarding(preferences);
    CoachTourController coach(onboarding, bench.scheduler, bench.center);
    const CoachStep step = CoachStep(state.range(0));
    coach.setCurrent(CoachState::action(step));
    for (auto _ : state)
        coach.evaluate(nullptr, bench.model.get());
    if (coach.current() != CoachState::action(step))
        state.SkipWithError("the tour moved");
}
BENCHMARK(BM_EvaluateOn500NodeFlow)->DenseRange(3, 6)->ArgName("step")->Unit(benchmark::kMicrosecond);

}  // namespace
