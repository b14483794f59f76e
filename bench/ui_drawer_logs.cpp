// The run drawer's logs and run list, drawn offscreen: selecting a stored run
// of a large flow, one reveal pass of a live log, and the first paint of a
// long run list.
#include "catalog/nodetyperegistry.h"
#include "model/workflow.h"
#include "platform/reducemotionprovider.h"
#include "support/editormodel.h"
#include "ui/drawer/runlistmodel.h"
#include "ui/runs-model/liveterminallog.h"
#include "ui/runs/terminallogview.h"

#include <QApplication>
#include <QListView>
#include <QPixmap>
#include <QWindow>

#include <benchmark/benchmark.h>

namespace {

const QDateTime kStart = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000LL, Qt::UTC);

// A run of `nodes` finished records, each with a three-entry input and one new
// output entry: about five lines a node.
ExecutionRun largeRun(int nodes)
{
    ExecutionRun run{QUuid::createUuid(), QUuid::createUuid(), kStart, kStart.addSecs(5), ExecutionRunStatus::Completed, {}};
    for (int i = 0; i < nodes; ++i) {
        auto record = NodeExecutionRecord::started(QUuid::createUuid(), QStringLiteral("Step %1").arg(i), "action.step",
                                                   kStart.addMSecs(i * 3));
        record.status = NodeExecutionStatus::success();
        record.endTime = record.startTime.addMSecs(2);
        record.inputPayload = Payload{{"path", PayloadValue::string(QStringLiteral("/home/ada/in/file-%1.txt").arg(i))},
                                      {"count", PayloadValue::number(i)},
                                      {"token", PayloadValue::string("secret-value")}};
        record.outputPayload = record.inputPayload->merging(Payload{{"result", PayloadValue::string("moved")}});
        run.storeRecord(record);
    }
    return run;
}

void render(QWidget& widget)
{
    QPixmap target(widget.size());
    widget.render(&target);
}

// Choosing a stored run of a 500-node flow: its lines built, the log's model
// reset and the first paint of the visible rows.
void BM_SelectStoredRunOf500NodeFlow(benchmark::State& state)
{
    const ExecutionRun runs[2] = {largeRun(500), largeRun(500)};
    const Workflow flow(QUuid::createUuid(), QStringLiteral("Bench"));
    TerminalLogView view;
    view.resize(900, 360);
    view.show();
    int i = 0;
    for (auto _ : state) {
        view.setRun(runs[i++ % 2], flow);
        render(view);
    }
    state.counters["lines"] = double(view.logModel().rowCount());
}
BENCHMARK(BM_SelectStoredRunOf500NodeFlow)->Unit(benchmark::kMillisecond);

// Holds the pass a log scheduled, so the benchmark runs exactly one at a time.
class OnePass final : public TimeoutScheduling {
public:
    void schedule(const QUuid&, double, std::function<void()> handler) override { next = std::move(handler); }
    void cancel(const QUuid&) override { next = nullptr; }
    void cancelAll() override { next = nullptr; }
    std::function<void()> next;
};

// Counts the paint events a widget receives.
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        count += event->type() == QEvent::Paint;
        return false;
    }
    int count = 0;
};

// One pass of a live log with 1,000 settled lines on show: the pass and the
// repaint it causes (one row).
void BM_RevealPassWith1000SettledLines(benchmark::State& state)
{
    OnePass scheduler;
    LiveTerminalLog log(scheduler);
    const QString text = QStringLiteral("IN   path: /home/ada/in/a-long-file-name-for-the-log.txt ") + QString(140, u'x');
    const LogLine line{"10:00:00.000", "Step", QColor(), LogLine::LogLevel::Info, text};
    for (int i = 0; i < LiveTerminalLog::kMaxLines; ++i)
        log.append(line);
    log.finishStreaming();
    // The newest row is jumped to (reduced motion): the eased scroll's frames
    // are the scroll's cost, not the pass's.
    FixedReduceMotionProvider jump(true);
    StreamingTerminalLogView view(UiClock::system(), jump);
    view.resize(900, 360);
    view.setLiveLog(&log);
    view.show();
    for (int i = 0; i < 500 && !(view.windowHandle() && view.windowHandle()->isExposed()); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
    int changedRows = 0;
    int passes = 0;
    PaintCounter paints(view.viewport());
    QRect dirty;
    QObject::connect(&view.logModel(), &QAbstractItemModel::dataChanged, [&](const QModelIndex& a, const QModelIndex& b) {
        changedRows += b.row() - a.row() + 1;
        dirty |= view.visualRect(a) | view.visualRect(b);
    });
    for (auto _ : state) {
        if (log.streamingLines().isEmpty() || !scheduler.next) {
            state.PauseTiming();
            log.append(line);
            QCoreApplication::processEvents();
            view.viewport()->repaint();
            state.ResumeTiming();
        }
        auto pass = std::move(scheduler.next);
        scheduler.next = nullptr;
        if (pass) {
            pass();
            ++passes;
        }
        if (state.range(0)) {
            // What the pass left to lay out, then the paint of what it marked
            // (the window system would paint it at its next frame).
            QCoreApplication::processEvents();
            if (!dirty.isEmpty())
                view.viewport()->repaint(dirty & view.viewport()->rect());
        }
        dirty = {};
    }
    state.counters["rowsChanged/pass"] = passes ? double(changedRows) / passes : 0;
    state.counters["paints/pass"] = passes ? double(paints.count) / passes : 0;
}
// Argument 1: with the repaint; 0: the pass and its model signals alone.
BENCHMARK(BM_RevealPassWith1000SettledLines)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The run list with 1,000 loaded runs (twenty pages): the first paint.
struct History {
    History()
    {
        flow = std::make_shared<Workflow>(QUuid::createUuid(), QStringLiteral("Bench"), types, SystemClock::shared());
        bench = std::make_unique<BenchEditorModel>(types, flow, [&](ExecutionStore& store) {
            for (int r = 0; r < 1000; ++r) {
                ExecutionRun run{QUuid::createUuid(), flow->id(), kStart.addSecs(r), kStart.addSecs(r + 1),
                                 r % 7 ? ExecutionRunStatus::Completed : ExecutionRunStatus::Failed, {}};
                if (!store.save(run))
                    qFatal("saving the history failed");
            }
        });
        model = bench->model.get();
        while (model->history().hasMoreRuns()) {
            model->history().loadMore();
            bench->settle();
        }
    }

    NodeTypeRegistry types;
    std::shared_ptr<Workflow> flow;
    std::unique_ptr<BenchEditorModel> bench;
    WorkflowViewModel* model = nullptr;
};

void BM_RunListFirstPaintWith1000Runs(benchmark::State& state)
{
    History history;
    for (auto _ : state) {
        RunListModel runs(*history.model);
        QListView list;
        list.setModel(&runs);
        list.setItemDelegate(new RunListDelegate(SystemClock::shared(), &list));
        list.setUniformItemSizes(true);
        list.resize(380, 360);
        list.show();
        render(list);
    }
    state.counters["runs"] = double(history.model->history().runs().size());
}
BENCHMARK(BM_RunListFirstPaintWith1000Runs)->Unit(benchmark::kMillisecond);

}  // namespace
