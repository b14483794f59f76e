// Pictures of the inspector as a person sees it, in the dark and the light
// appearance: a node with its banners and sections, the inline edit of a
// called flow, a connection, a note, the agent tools and the flow summary.

#include "engine/nodeexecutionrecord.h"
#include "model/runferrowispspec.h"
#include "store/workflowstore.h"
#include "support/screenprobe.h"
#include "support/screensdir.h"
#include "support/builtinregistryscope.h"
#include "ui/inspector/flowsummaryinspectorview.h"
#include "ui/inspector/inspectorfixture.h"

#include <QTest>

#include <QPainter>

#include <gtest/gtest.h>

namespace {

QPalette appearance(bool dark)
{
    QPalette palette;
    palette.setColor(QPalette::Window, dark ? QColor(30, 30, 32) : QColor(240, 240, 242));
    palette.setColor(QPalette::WindowText, dark ? QColor(235, 235, 235) : QColor(30, 30, 32));
    palette.setColor(QPalette::Text, dark ? QColor(235, 235, 235) : QColor(30, 30, 32));
    palette.setColor(QPalette::Base, dark ? QColor(40, 40, 42) : QColor(255, 255, 255));
    palette.setColor(QPalette::Button, dark ? QColor(58, 58, 60) : QColor(246, 246, 248));
    palette.setColor(QPalette::ButtonText, dark ? QColor(235, 235, 235) : QColor(30, 30, 32));
    palette.setColor(QPalette::PlaceholderText, dark ? QColor(150, 150, 155) : QColor(110, 110, 115));
    palette.setColor(QPalette::Highlight, QColor(10, 132, 255));
    return palette;
}

}  // namespace

struct InspectorScreens : InspectorFixture {
    // A called flow opened inline is loaded with the shared catalogue.
    BuiltInRegistryScope catalogue;

    InspectorScreens()
    {
        registerBuiltInNodeTypes(types);
        // A script node that also needs a tool this machine lacks, to show
        // the dependency box beside the destructive banner.
        NodeTypeDefinition convert = *types.definition("action.script");
        convert.id = "action.convert_media";
        convert.name = "Convert Media";
        convert.systemDependency = SystemDependency{"ferrowisps-ffmpeg-missing", "sudo apt install ffmpeg", {}};
        types.registerDefinition(convert);
    }

    // Saves the inspector's picture, checks its ground follows the
    // appearance with the panel's content written on it, and gives the
    // picture back.
    QImage shoot(const QString& name, bool dark, int height = 640)
    {
        NodeInspectorView& view = *inspector;
        view.setPalette(appearance(dark));
        view.resize(300, height);
        view.show();
        QCoreApplication::processEvents();
        const QImage picture = view.grab().toImage();
        const QString path = screensDir() + "/inspector-" + name + (dark ? "-dark.png" : "-light.png");
        EXPECT_TRUE(picture.save(path)) << path.toStdString();
        screenprobe::expectScreen(picture, dark, name);
        // The heading: the panel's first lines are written, not blank.
        EXPECT_GT(screenprobe::inkPixels(picture, QRect(0, 0, picture.width(), 80), 60), 40) << name.toStdString();
        view.hide();
        return picture;
    }
};

TEST_F(InspectorScreens, NodeConnectionNoteAgentAndSummary)
{
    for (const bool dark : {true, false}) {
        kit = EditorFlow(types, clock);
        model.reset();
        kit.add("Manual", "trigger.manual");
        kit.add("Convert clips", "action.convert_media",
                {{"script", AnyCodable(QStringLiteral("rm -rf \"$PAYLOAD_folder\"/*.tmp"))}});
        kit.add("Agent", "ai.agent", {{"tool_read_file", AnyCodable(true)}, {"tool_web_fetch", AnyCodable(true)}});
        kit.add("Reminder", "note", {{"text", AnyCodable(QStringLiteral("Clean the scratch folder first.\nThen convert."))}});
        const Connection link{QUuid::createUuid(), kit.id("Manual"), "outlet_output", kit.id("Convert clips"),
                              "inlet_input"};
        kit.flow->putConnection(link);
        kit.flow->putConnection(Connection{QUuid::createUuid(), kit.id("Convert clips"), "outlet_output",
                                           kit.id("Agent"), "inlet_input"});
        kit.flow->setName("Nightly clip cleanup");
        preferences.setValue(PreferenceKeys::mcpAgentRunsEnabled, true);
        kit.flow->setAllowAgentRuns(true);
        open();
        // A saved flow that calls this one, for the summary's USED BY.
        EditorFlow caller(types, clock);
        caller.flow->setName("Morning import");
        RunFerrowispSpec spec;
        RunFerrowispSpec::Invocation call;
        call.id = QUuid::createUuid();
        call.workflowID = kit.flow->id();
        call.namespace_ = "cleanup";
        spec.invocations = {call};
        caller.add("Clean up", "action.run_ferrowisp", {{"runSpec", AnyCodable(spec.configValue())}});
        ASSERT_TRUE(WorkflowStore(db.manager(), clock).save(*caller.flow).has_value());

        // A past run to show the node's data.
        ExecutionRun run = storedRun(30);
        NodeExecutionRecord record;
        record.nodeID = kit.id("Convert clips");
        record.inputPayload = Payload{{"folder", PayloadValue::string("/home/ada/Videos/scratch")},
                                      {"count", PayloadValue::number(12)}};
        record.outputPayload = Payload{{"folder", PayloadValue::string("/home/ada/Videos/scratch")},
                                       {"count", PayloadValue::number(12)},
                                       {"output", PayloadValue::string("removed 12 files")},
                                       {"exitCode", PayloadValue::number(0)}};
        run.nodeResults.insert(record.nodeID, record);
        ASSERT_TRUE(executions.save(run).has_value());
        model->history().loadFirstPage();
        settle();
        model->history().setSelectedRunID(run.id);

        panel();
        uiState->setConnectionsExpanded(true);
        uiState->setExecutionDataExpanded(true);
        select("Convert clips");
        const QImage node = shoot("node", dark, 1100);
        select("Agent");
        shoot("agent", dark, 760);
        model->selection().setNodeIDs({});
        model->selection().setConnectionIDs({link.id});
        shoot("connection", dark, 260);
        select("Reminder");
        shoot("note", dark, 300);
        model->selection().clear();
        auto* summary = qobject_cast<FlowSummaryInspectorView*>(inspector->content());
        ASSERT_TRUE(summary);
        ASSERT_TRUE(QTest::qWaitFor([&] { return summary->libraryLoaded(); }, 10000));
        shoot("summary", dark, 700);
        kit.node("Convert clips")->setDisabled(true);
        select("Convert clips");
        uiState->setConfigExpanded(false);
        const QImage disabled = shoot("disabled", dark, 420);
        EXPECT_NE(disabled.copy(0, 0, disabled.width(), 200), node.copy(0, 0, node.width(), 200))
            << "a disabled node's panel reads differently";
        inspector.reset();
    }
}

TEST_F(InspectorScreens, InlineEditOfACalledFlow)
{
    WorkflowStore flows(db.manager(), clock);
    EditorFlow called(types, clock);
    called.add("Summarise", "ai.prompt",
               {{"imagePath", AnyCodable(QStringLiteral("/home/ada/shot.png"))}, {"prompt", AnyCodable(QStringLiteral("Describe"))}});
    called.flow->setName("Describe screenshot");
    ASSERT_TRUE(flows.save(*called.flow).has_value());
    providers = makeProviders({providerAt("Studio", "http://studio.local:11434", true)});
    kit.add("Run it", "action.run_ferrowisp");
    for (const bool dark : {true, false}) {
        model.reset();
        open();
        panel();
        model->beginSharedFlowEdit(kit.id("Run it"), called.flow->id(), called.id("Summarise"));
        ASSERT_TRUE(inspector->nestedPanel());
        const QImage inline_ = shoot("inline", dark, 700);
        QWidget& nested = *inspector->nestedPanel();
        ASSERT_TRUE(nested.isVisibleTo(inspector.get()));
        EXPECT_GT(screenprobe::inkPixels(inline_, screenprobe::rectOf(inline_, *inspector, nested), 60), 100)
            << "the called flow's node is edited in place";
        model->endSharedFlowEdit();
        inspector.reset();
    }
}
