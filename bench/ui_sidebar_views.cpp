// The sidebar columns drawn offscreen: one keystroke in the node palette's
// search (the filter and the widgets brought up to date and drawn) with the
// built-in types and with 500 registered types, and a run starting or
// finishing beside a library of 1,000 flows (the home sidebar updated and
// drawn).
#include "catalog/nodetypeids.h"
#include "model/workflow.h"
#include "platform/reducemotionprovider.h"
#include "support/libraryservices.h"
#include "ui/common/approuter.h"
#include "ui/common/updateavailability.h"
#include "ui/sidebar/nodetypesidebarview.h"
#include "ui/sidebar/workflowsidebarview.h"

#include <QApplication>
#include <QPixmap>

#include <benchmark/benchmark.h>

namespace {

// The services both columns read, over a library of `flows` flows.
struct Setting : BenchLibraryServices {
    explicit Setting(int flows)
    {
        const QString triggers[] = {NodeTypeID::triggerSchedule, NodeTypeID::triggerWebhook,
                                    NodeTypeID::triggerDirectoryChanged, QString()};
        QList<WorkflowSnapshot> snapshots;
        for (int i = 0; i < flows; ++i) {
            Workflow flow(QUuid::createUuid(), QStringLiteral("Flow %1").arg(i));
            if (!triggers[i % 4].isEmpty())
                flow.addNode(triggers[i % 4], QPointF(0, 0));
            flow.addNode(NodeTypeID::actionCopyToClipboard, QPointF(200, 0));
            flow.setEnabled(i % 3 == 0);
            snapshots << flow.snapshot();
        }
        (void)store.saveAll(snapshots);
        load();
    }

    FixedReduceMotionProvider motion{true};
    AmbientUpdateState updates;
    AppRouter router;
};

// Posted layout requests climb one nesting level per turn of the loop.
void settle()
{
    for (int level = 0; level < 8; ++level)
        QCoreApplication::sendPostedEvents();
}

void render(QWidget& widget)
{
    QPixmap target(widget.size());
    widget.render(&target);
}

// One keystroke: the search text changes, the cards are shown or hidden, the
// layouts settle and the column is drawn. Range: the registered types (0 =
// the built-ins alone).
void BM_PaletteSearchKeystroke(benchmark::State& state)
{
    static Setting* setting = new Setting(10);
    NodeTypeRegistry types;
    for (const NodeTypeDefinition& definition : NodeTypeRegistry::shared().allDefinitions())
        types.registerDefinition(definition);
    const int extra = int(state.range(0)) - int(types.allDefinitions().size());
    const QList<NodeCategory>& categories = allNodeCategories();
    for (int i = 0; i < extra; ++i) {
        NodeTypeDefinition definition;
        definition.id = QStringLiteral("bench.type_%1").arg(i);
        definition.name = QStringLiteral("Generated %1").arg(i);
        definition.description = QStringLiteral("A generated type number %1 that reads and writes files").arg(i);
        definition.icon = QStringLiteral("bolt.fill");
        definition.category = categories[i % categories.size()];
        types.registerDefinition(definition);
    }
    NodeTypeSidebarView palette({setting->router, setting->model, types, setting->runs, setting->updates,
                                 setting->motion, setting->uiClock});
    palette.resize(260, 900);
    palette.show();
    settle();
    const QString texts[] = {QStringLiteral("fil"), QStringLiteral("file")};
    int i = 0;
    for (auto _ : state) {
        palette.setSearchText(texts[i++ % 2]);
        settle();
        render(palette);
    }
    state.counters["types"] = double(types.allDefinitions().size());
}
BENCHMARK(BM_PaletteSearchKeystroke)->Arg(0)->Arg(500)->Unit(benchmark::kMillisecond);

// A run of one flow starts or finishes (alternately) beside 1,000 flows: the
// sidebar's Running Now, its counts and identity block updated and drawn.
void BM_HomeSidebarRunStartsOrFinishes(benchmark::State& state)
{
    static Setting* setting = new Setting(1000);
    WorkflowSidebarView sidebar({setting->model, setting->router, setting->runs, setting->updates, setting->motion,
                                 setting->uiClock, setting->clock});
    sidebar.resize(260, 800);
    sidebar.show();
    setting->model.storeWorker().waitForIdle();
    settle();
    const QUuid flow = setting->model.workflows()[500]->id();
    QUuid run;
    for (auto _ : state) {
        if (run.isNull()) {
            run = setting->runs.beginRun(flow);
        } else {
            setting->runs.endRun(run);
            run = QUuid();
        }
        settle();
        render(sidebar);
    }
    if (!run.isNull())
        setting->runs.endRun(run);
}
BENCHMARK(BM_HomeSidebarRunStartsOrFinishes)->Unit(benchmark::kMillisecond);

}  // namespace
