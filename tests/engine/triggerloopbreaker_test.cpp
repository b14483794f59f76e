#include "engine/triggerloopbreaker.h"
#include "support/manualclock.h"

#include <QMap>

#include <cstdlib>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Loop = TriggerLoopBreaker::Loop;
using Stamps = TriggerLoopBreaker::ChangeStamps;

// Each step: advance the clock by `after` seconds, then fire ('F') or
// complete ('C'); for a fire, the expected answer.
struct Step { double after; char what; bool loop = false; };
struct Case { const char* name; std::vector<Step> steps; };

TEST(TriggerLoopBreaker, AnswersOverSequencesOfFiresAndCompletions)
{
    const Case cases[] = {
        { "quick re-fires: the sixth is a loop",
          { { 0, 'F' }, { 1, 'C' }, { 3, 'F' }, { 1, 'C' }, { 3, 'F' }, { 1, 'C' }, { 3, 'F' }, { 1, 'C' },
            { 3, 'F' }, { 1, 'C' }, { 3, 'F', true }, { 1, 'C' }, { 3, 'F' } } },
        { "a fire while the run still goes resets",
          { { 0, 'F' }, { 1, 'C' }, { 1, 'F' }, { 1, 'F' }, { 1, 'C' }, { 1, 'F' }, { 1, 'C' }, { 1, 'F' },
            { 1, 'C' }, { 1, 'F' }, { 1, 'C' }, { 1, 'F' }, { 1, 'C' }, { 1, 'F', true } } },
        { "exactly 10 s continues the chain, 10.001 s resets",
          { { 0, 'F' }, { 0, 'C' }, { 10, 'F' }, { 0, 'C' }, { 10, 'F' }, { 0, 'C' }, { 10, 'F' }, { 0, 'C' },
            { 10.001, 'F' }, { 0, 'C' }, { 10, 'F' }, { 0, 'C' }, { 10, 'F' }, { 0, 'C' }, { 10, 'F' }, { 0, 'C' },
            { 10, 'F' }, { 0, 'C' }, { 10, 'F', true } } },
        { "completions without an earlier fire count nothing",
          { { 0, 'C' }, { 1, 'F' }, { 0, 'C' }, { 1, 'F' } } },
    };
    for (const Case& c : cases) {
        ManualClock clock;
        TriggerLoopBreaker breaker(clock);
        const QUuid flow = QUuid::createUuid();
        const QUuid other = QUuid::createUuid();
        int index = 0;
        for (const Step& step : c.steps) {
            clock.advance(step.after);
            if (step.what == 'F') {
                EXPECT_EQ(breaker.recordFire(flow).has_value(), step.loop) << c.name << ", step " << index;
            } else {
                breaker.recordCompletion(flow, {});
            }
            if (step.loop) {
                EXPECT_FALSE(breaker.state(flow).has_value()) << c.name;
            }
            ++index;
        }
        EXPECT_FALSE(breaker.state(other).has_value()) << "flows are independent";
    }
}

// Flows X, Y, Z and what happens to them, one step at a time, 2 s apart
// unless told otherwise. File-system times are plain numbers here: each run
// takes the span [10·n, 10·n + 9] on the file clock for its n-th step.
enum Flow { X, Y, Z };
struct Op {
    enum Kind { fire, run, calledScript, wait } kind;
    Flow flow = X;
    // fire: the path's writers, whether the flow itself wrote it (its
    // writers then include it), and when the path changed: during the run
    // of `changedDuring` steps back (0: after every run).
    QList<Flow> writers = {};
    int changedDuring = 0;
    // fire: the loop expected, the flows it names (empty: none).
    QList<Flow> loop = {};
    // run: whether a script ran in it.
    bool script = false;
    double seconds = 0; // wait
};
Op fire(Flow flow, QList<Flow> writers = {}, QList<Flow> loop = {}) { return { Op::fire, flow, writers, 0, loop }; }
Op fireChanged(Flow flow, int runsBack, QList<Flow> loop = {}) { return { Op::fire, flow, {}, runsBack, loop }; }
Op run(Flow flow, bool script = false) { return { .kind = Op::run, .flow = flow, .script = script }; }
Op calledScript(Flow flow) { return { .kind = Op::calledScript, .flow = flow }; }
Op wait(double seconds) { return { .kind = Op::wait, .seconds = seconds }; }

// `fires` fires, each with the run it starts, going round the flows in
// order, each fired by what the one before it wrote (the first from outside).
std::vector<Op> cycle(const QList<Flow>& flows, int fires, QList<Flow> loopAtLast)
{
    std::vector<Op> ops;
    for (int i = 0; i < fires; ++i) {
        const Flow flow = flows[i % flows.size()];
        const Flow previous = flows[(i + flows.size() - 1) % flows.size()];
        ops.push_back(fire(flow, i == 0 ? QList<Flow>{} : QList<Flow>{previous}, i == fires - 1 ? loopAtLast : QList<Flow>{}));
        ops.push_back(run(flow));
    }
    return ops;
}

// The loop rule: a fire counts when a recent run of any flow wrote its path
// (or a flow that run called), or when a script ran in the run before it
// while the path changed. An outside program never counts, however often.
TEST(TriggerLoopBreaker, PausesLoopsWhoeverCausesThem)
{
    struct RuleCase { const char* name; std::vector<Op> ops; };
    std::vector<RuleCase> cases = {
        { "one flow writing what fires it: the sixth fire", cycle({ X }, 6, { X }) },
        { "two flows moving a file back and forth: paused at the seventh fire, naming both", cycle({ X, Y }, 7, { X, Y }) },
        { "three flows in a ring: the eighth fire, naming all three", cycle({ X, Y, Z }, 8, { Y, Z, X }) },
        { "a pipeline X → Y → Z is work, never a loop",
          { fire(X), run(X), fire(Y, { X }), run(Y), fire(Z, { Y }), run(Z), fire(X), run(X), fire(Y, { X }), run(Y),
            fire(Z, { Y }), run(Z), fire(X), run(X), fire(Y, { X }), run(Y), fire(Z, { Y }), run(Z) } },
        { "an outside program touching the path between flows' runs breaks the chain",
          { fire(X), run(X), fire(Y, { X }), run(Y), fire(X, { Y }), run(X), fire(Y, { X }), run(Y), fire(X),
            run(X), fire(Y, { X }), run(Y), fire(X, { Y }), run(X), fire(Y, { X }), run(Y), fire(X, { Y }), run(X),
            fire(Y, { X }), run(Y) } },
        { "an outside program touching one path again and again: never",
          { fire(X), run(X), fire(X), run(X), fire(X), run(X), fire(X), run(X), fire(X), run(X), fire(X), run(X),
            fire(X), run(X) } },
        { "a flow's own writes, its run slow to come back (over 10 s): never",
          { fire(X), run(X), wait(12), fire(X, { X }), run(X), wait(12), fire(X, { X }), run(X), wait(12),
            fire(X, { X }), run(X), wait(12), fire(X, { X }), run(X), wait(12), fire(X, { X }), run(X), wait(12),
            fire(X, { X }) } },
        { "a script that ran while the path changed: the sixth fire",
          { fire(X), run(X, true), fireChanged(X, 1), run(X, true), fireChanged(X, 1), run(X, true),
            fireChanged(X, 1), run(X, true), fireChanged(X, 1), run(X, true), fireChanged(X, 1, { X }) } },
        { "a script that ran, files dropped between its runs: never",
          { fire(X), run(X, true), fire(X), run(X, true), fire(X), run(X, true), fire(X), run(X, true), fire(X),
            run(X, true), fire(X), run(X, true), fire(X), run(X, true), fire(X) } },
        { "a script on a branch never taken, the path changed during the run: never",
          { fire(X), run(X), fireChanged(X, 1), run(X), fireChanged(X, 1), run(X), fireChanged(X, 1), run(X),
            fireChanged(X, 1), run(X), fireChanged(X, 1), run(X), fireChanged(X, 1) } },
        { "a script in a called flow counts as the caller's",
          { fire(X), calledScript(X), run(X), fireChanged(X, 1), calledScript(X), run(X), fireChanged(X, 1),
            calledScript(X), run(X), fireChanged(X, 1), calledScript(X), run(X), fireChanged(X, 1),
            calledScript(X), run(X), fireChanged(X, 1, { X }) } },
        { "a changed path of a run older than the last one counts nothing",
          { fire(X), run(X, true), fireChanged(X, 1), run(X, true), fireChanged(X, 3), run(X, true),
            fireChanged(X, 1), run(X, true), fireChanged(X, 1), run(X, true), fireChanged(X, 1), run(X, true),
            fireChanged(X, 1) } },
        { "a script flow and a mover feeding each other",
          { fire(X), run(X, true), fireChanged(Y, 1), run(Y), fire(X, { Y }), run(X, true), fireChanged(Y, 1),
            run(Y), fire(X, { Y }), run(X, true), fireChanged(Y, 1), run(Y), fire(X, { Y }, { X, Y }) } },
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.name);
        ManualClock clock;
        TriggerLoopBreaker breaker(clock);
        const QUuid ids[] = { QUuid::createUuid(), QUuid::createUuid(), QUuid::createUuid() };
        int step = 0;
        for (const Op& op : c.ops) {
            ++step;
            const qint64 spanStart = qint64(step) * 10;
            switch (op.kind) {
            case Op::wait:
                clock.advance(op.seconds);
                break;
            case Op::calledScript:
                breaker.noteUntrackedWrites(ids[op.flow]);
                break;
            case Op::run:
                clock.advance(1);
                breaker.recordCompletion(ids[op.flow], { .span = { spanStart, spanStart + 9 }, .ranUntracked = op.script });
                clock.advance(1);
                break;
            case Op::fire: {
                TriggerLoopBreaker::Fire fire { .path = QStringLiteral("/w/file") };
                for (Flow writer : op.writers)
                    fire.writers << ids[writer];
                fire.ownWrite = op.writers.contains(op.flow);
                // After every run, or inside the span of the run `changedDuring` steps back.
                const qint64 at = op.changedDuring == 0 ? spanStart + 5 : (step - op.changedDuring) * 10 + 5;
                fire.changed = Stamps { at - 1000, at };
                Loop expected;
                for (Flow flow : op.loop)
                    expected.flows << ids[flow];
                const auto loop = breaker.recordFire(ids[op.flow], fire);
                EXPECT_EQ(loop.value_or(Loop {}), expected) << "step " << step;
                break;
            }
            }
        }
    }
}

// Random sequences of fires across four flows against a model that knows
// what caused each fire. The model keeps, for each flow, the chain of its
// last fire (the flows along it and how many re-entries it holds); the
// breaker only sees what the coordinator sees (the path's writers, its
// stamps, the runs' spans) and must pause exactly where the model does.
TEST(TriggerLoopBreaker, RandomSequencesPauseExactlyTheModelsLoops)
{
    const char* fromEnvironment = std::getenv("FERROWISPS_SEED");
    const unsigned seed = fromEnvironment ? unsigned(std::strtoul(fromEnvironment, nullptr, 10)) : 20261218u;
    std::mt19937 random(seed);
    SCOPED_TRACE(testing::Message() << "seed " << seed << " (set FERROWISPS_SEED to repeat)");

    constexpr int flows = 4;
    struct ModelFlow {
        QList<int> chain;                 // the chain of its last fire; empty: none
        int count = 0;
        bool ran = false;                 // that fire's run completed
        bool wrote = false;               // and wrote a path
        bool script = false;              // or ran a script
        std::pair<qint64, qint64> span;   // the run's span on the file clock
        qint64 completedAtMs = 0;
    };
    int pauses = 0;
    int crossPauses = 0;
    for (int sequence = 0; sequence < 300; ++sequence) {
        ManualClock clock;
        TriggerLoopBreaker breaker(clock);
        QUuid ids[flows];
        for (QUuid& id : ids)
            id = QUuid::createUuid();
        ModelFlow model[flows];
        qint64 fileTime = 1'000'000;
        const auto nowMs = [&] { return clock.now().toMSecsSinceEpoch(); };
        const auto pick = [&](int n) { return int(random() % unsigned(n)); };
        for (int step = 0; step < 60; ++step) {
            const int flow = pick(flows);
            // The cause: outside, or the last run of a flow that wrote a
            // path or ran a script (while the path changed).
            QList<int> causes;
            QList<int> quiet; // runs of flows whose script, if any, did not run
            for (int w = 0; w < flows; ++w) {
                if (model[w].ran && (model[w].wrote || model[w].script))
                    causes << w;
                if (model[w].ran && !model[w].script)
                    quiet << w;
            }
            const bool outside = causes.isEmpty() || pick(4) == 0;
            const int cause = outside ? -1 : causes[pick(int(causes.size()))];
            clock.advance(pick(8) == 0 ? 11.0 + pick(5) : 1.0 + pick(3));

            TriggerLoopBreaker::Fire fire { .path = QStringLiteral("/w/p") };
            fileTime += 1000;
            // An outside change: after every run, or during a run in which no
            // script ran.
            fire.changed = Stamps { 0, fileTime };
            if (outside && !quiet.isEmpty() && pick(2) == 0) {
                const auto [from, to] = model[quiet[pick(int(quiet.size()))]].span;
                fire.changed = Stamps { 0, from + pick(int(to - from + 1)) };
            }
            if (cause >= 0) {
                if (model[cause].script && (!model[cause].wrote || pick(2) == 0)) {
                    const auto [from, to] = model[cause].span;
                    fire.changed = Stamps { 0, from + pick(int(to - from + 1)) };
                } else {
                    fire.writers << ids[cause];
                    fire.ownWrite = cause == flow;
                }
            }

            // The model: a flow's own last run counts only when the fire came
            // within the window after it completed.
            bool joins = cause >= 0;
            if (cause == flow && nowMs() - model[flow].completedAtMs > qint64(TriggerLoopBreaker::refireWindowSeconds * 1000))
                joins = false;
            QList<int> chain;
            int count = 0;
            if (joins) {
                chain = model[cause].chain;
                count = model[cause].count + (chain.contains(flow) ? 1 : 0);
            }
            chain << flow;
            if (chain.size() > TriggerLoopBreaker::chainMemory)
                chain = chain.mid(chain.size() - TriggerLoopBreaker::chainMemory);
            const bool expectLoop = count >= TriggerLoopBreaker::loopThreshold;

            const auto loop = breaker.recordFire(ids[flow], fire);
            ASSERT_EQ(loop.has_value(), expectLoop) << "sequence " << sequence << ", step " << step;
            if (expectLoop) {
                QList<QUuid> named { ids[flow] };
                const qsizetype previous = chain.lastIndexOf(flow, chain.size() - 2);
                for (qsizetype i = previous + 1; i < chain.size() - 1; ++i) {
                    if (!named.contains(ids[chain[i]]))
                        named << ids[chain[i]];
                }
                ASSERT_EQ(loop->flows, named) << "sequence " << sequence << ", step " << step;
                ++pauses;
                crossPauses += named.size() > 1 ? 1 : 0;
                model[flow] = {}; // paused and forgotten; armed again by the user
                continue;
            }
            // The fire's run: writes a path, runs a script (its own, or in a
            // flow it calls), both, or neither.
            ModelFlow& self = model[flow];
            self.chain = chain;
            self.count = count;
            const int what = pick(4);
            self.script = what == 1 || what == 3;
            self.wrote = what >= 2;
            self.span = { fileTime + 10, fileTime + 100 };
            fileTime += 100;
            clock.advance(0.5);
            const bool called = self.script && pick(2) == 0;
            if (called)
                breaker.noteUntrackedWrites(ids[flow]);
            breaker.recordCompletion(ids[flow], { .span = { self.span.first, self.span.second },
                                                  .ranUntracked = self.script && !called });
            self.ran = true;
            self.completedAtMs = nowMs();
        }
    }
    EXPECT_GT(pauses, 20) << "the sequences reach loops";
    EXPECT_GT(crossPauses, 5) << "and loops through several flows";
}

} // namespace

namespace {

// Random sequences of fires, completions and time passing, run twice: once
// as they are, once with the wall clock set back or forward by up to a day
// before every action. The answers must be the same: only time passed counts.
TEST(TriggerLoopBreaker, RandomSequencesAnswerTheSameWhateverTheWallClockDoes)
{
    const char* given = std::getenv("FERROWISPS_SEED");
    const unsigned seed = given ? unsigned(std::strtoul(given, nullptr, 10)) : 20261218u;
    std::mt19937 random(seed);
    for (int round = 0; round < 200; ++round) {
        struct Action {
            char what;
            double after;
            double wallStep;
        };
        std::vector<Action> actions;
        const int length = std::uniform_int_distribution(1, 40)(random);
        for (int i = 0; i < length; ++i) {
            const char what = "FFC"[std::uniform_int_distribution(0, 2)(random)];
            // Mostly within the refire window, now and then past it.
            const double after = std::uniform_int_distribution(0, 11000)(random) / 1000.0;
            const double wallStep = std::uniform_int_distribution(-86400, 86400)(random);
            actions.push_back({what, after, wallStep});
        }
        const auto answers = [&](bool stepWallClock) {
            ManualClock clock;
            TriggerLoopBreaker breaker(clock);
            const QUuid flow = QUuid::createUuid();
            // Each action's answer (for a fire) and the chain it leaves.
            std::vector<std::pair<bool, int>> seen;
            for (const Action& action : actions) {
                if (stepWallClock)
                    clock.stepWallTime(action.wallStep);
                clock.advance(action.after);
                bool loop = false;
                if (action.what == 'F')
                    loop = breaker.recordFire(flow).has_value();
                else
                    breaker.recordCompletion(flow, TriggerLoopBreaker::Completion{});
                const auto state = breaker.state(flow);
                seen.emplace_back(loop, state ? state->chainCount : -1);
            }
            return seen;
        };
        ASSERT_EQ(answers(true), answers(false)) << "seed " << seed << ", round " << round
                                                 << " (FERROWISPS_SEED repeats it)";
    }
}

}  // namespace
