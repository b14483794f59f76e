#include "ui/sidebar/sidebaridentitycluster.h"
#include "ui/sidebar/workflowsidebarview.h"

#include "catalog/nodetypeids.h"
#include "ui/common/fnodemark.h"
#include "ui/library/clustergridview.h"
#include "ui/library/flowcardview.h"
#include "ui/library/homeview.h"
#include "ui/runs-model/pipelinedots.h"

#include "sidebarfixture.h"

#include <QAbstractAnimation>
#include <QApplication>
#include <QHash>
#include <QTest>

namespace {

// Paints of every widget, by class, while it is installed.
class PaintCounter final : public QObject {
public:
    PaintCounter() { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    QHash<QString, int> paints;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints[QString::fromLatin1(watched->metaObject()->className())];
        return false;
    }
    QString summary() const
    {
        QStringList parts;
        for (auto it = paints.cbegin(); it != paints.cend(); ++it)
            parts << QStringLiteral("%1: %2").arg(it.key()).arg(it.value());
        return parts.join(QStringLiteral(", "));
    }
};

QStringList runningAnimations(const QList<QWidget*>& roots)
{
    QStringList running;
    for (QWidget* root : roots)
        for (QAbstractAnimation* animation : root->findChildren<QAbstractAnimation*>())
            if (animation->state() == QAbstractAnimation::Running)
                running << QString::fromLatin1(animation->parent()->metaObject()->className());
    return running;
}

struct IdleFramesTest : SidebarFixture {
    // The frames of one display beat after another, each turned into the
    // paints it asks for.
    void frames(double seconds)
    {
        for (double t = 0; t < seconds; t += 1.0 / 60) {
            advance(1.0 / 60);
            QCoreApplication::processEvents();
        }
    }
};

}  // namespace

// A flow run every 5 s stays under Running Now between its runs. Between
// them nothing on screen changes, so nothing draws: no frame is scheduled,
// no animation runs and no widget paints, in the sidebar (its row, its dots,
// the logo) and in the library (the flow's card) alike, however many runs
// have gone by.
TEST_F(IdleFramesTest, AFlowListedAsRunningDrawsNothingBetweenRuns)
{
    Workflow made = makeFlow(QStringLiteral("Every 5 s"));
    const WorkflowNodePtr trigger = made.addNode(NodeTypeID::triggerSchedule, QPointF(0, 0));
    trigger->setConfigValue(QStringLiteral("interval"), AnyCodable(QStringLiteral("5s")));
    const WorkflowNodePtr log = made.addNode(NodeTypeID::utilityLog, QPointF(200, 0));
    ASSERT_TRUE(made.addConnection(trigger->id(), "outlet_output", log->id(), "inlet_input"));
    made.setEnabled(true);
    ASSERT_TRUE(store.save(made.snapshot()));
    load();

    WorkflowSidebarView sidebar(WorkflowSidebarView::Dependencies{model, router, runs, updates, motion, uiClock, clock});
    sidebar.resize(260, 700);
    sidebar.show();
    HomeView library(env, types, router, nullptr);
    library.resize(1000, 700);
    library.show();
    settle();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&library));

    for (int cycle = 0; cycle < 3; ++cycle) {
        const QUuid run = runs.beginRun(made.id());
        frames(0.3);
        EXPECT_TRUE(sidebar.isRunningSectionShown()) << cycle;
        EXPECT_TRUE(sidebar.identity()->mark()->animating()) << "the logo moves while a run is on";
        runs.endRun(run);
        // The motion under way finishes: the dots' sweep, the logo's wave.
        frames(std::max(PipelineDots::kSweepSeconds, 1.5) + 0.1);

        PaintCounter counter;
        frames(1.5);
        ASSERT_TRUE(sidebar.isRunningSectionShown()) << "still listed between runs, " << cycle;
        EXPECT_TRUE(counter.paints.isEmpty()) << cycle << ": " << counter.summary().toStdString();
        EXPECT_EQ(runningAnimations({&sidebar, &library}), QStringList()) << cycle;
        frames(5 - 0.3 - std::max(PipelineDots::kSweepSeconds, 1.5) - 0.1 - 1.5);
    }
}

