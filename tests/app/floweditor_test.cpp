#include "app/appservices.h"
#include "app/ferrowispsapp.h"
#include "app/mainwindow.h"
#include "model/workflow.h"
#include "triggers/triggercoordinator.h"
#include "ui/common/approuter.h"
#include "ui/editor/workflowviewmodel.h"
#include "ui/library/homeviewmodel.h"
#include "support/fakeportal.h"

#include <gtest/gtest.h>

// An open flow has an editor model, and the trigger coordinator runs the
// flow's fires through it while it is open.
TEST(FlowEditorTest, TheCoordinatorRunsAnOpenFlowThroughItsEditor)
{
    FerrowispsApp app(FerrowispsApp::Options{.testRun = true});
    app.start();
    MainWindow* window = app.newMainWindow();
    ASSERT_TRUE(waitUntil([&] { return !app.homeVM().isLoading(); }));
    Workflow sample(QUuid::createUuid(), QStringLiteral("Fired"));
    const QUuid trigger = sample.addNode(QStringLiteral("trigger.schedule"), QPointF(0, 0))->id();
    const QUuid log = sample.addNode(QStringLiteral("utility.log"), QPointF(240, 0))->id();
    ASSERT_TRUE(sample.addConnection(trigger, QStringLiteral("outlet_output"), log, QStringLiteral("inlet_input")));
    app.homeVM().importWorkflows({sample.snapshot()});
    Workflow* flow = app.homeVM().workflow(sample.id());
    ASSERT_TRUE(flow);

    app.router().open(flow);
    WorkflowViewModel* model = window->flowModel();
    ASSERT_TRUE(model);
    TriggerCoordinator& coordinator = app.services().coordinator();
    EXPECT_EQ(coordinator.activeViewModel(flow->id()), model);

    coordinator.handleTriggerFired(flow->id(), std::shared_ptr<Workflow>(std::shared_ptr<void>(), flow), trigger,
                                   Payload{{"source", PayloadValue::string("test")}});
    EXPECT_TRUE(model->isRunning() || model->lastRun().has_value());
    ASSERT_TRUE(waitUntil([&] { return !model->isRunning() && model->lastRun() && model->lastRun()->endTime; }));
    EXPECT_TRUE(model->lastRun()->nodeResults.contains(trigger));

    app.router().goHome();
    EXPECT_FALSE(window->flowModel());
    EXPECT_EQ(coordinator.activeViewModel(flow->id()), nullptr);
    window->close();
}
