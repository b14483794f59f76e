#include "engine/triggerloopbreaker.h"
#include "support/manualclock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace {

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
    // The wall clock set back or forward by two hours before every step (a
    // correction, a change of time zone by hand) changes no answer: the
    // window is time passed, not what the wall clock shows.
    for (const double wallStep : {0.0, -7200.0, 7200.0})
    for (const Case& c : cases) {
        ManualClock clock;
        TriggerLoopBreaker breaker(clock);
        const QUuid flow = QUuid::createUuid();
        const QUuid other = QUuid::createUuid();
        int index = 0;
        for (const Step& step : c.steps) {
            clock.stepWallTime(index % 2 ? wallStep : -wallStep);
            clock.advance(step.after);
            if (step.what == 'F') {
                EXPECT_EQ(breaker.recordFire(flow), step.loop) << c.name << ", step " << index << ", wall step " << wallStep;
            } else {
                breaker.recordCompletion(flow, false);
            }
            if (step.loop) {
                EXPECT_FALSE(breaker.state(flow).has_value()) << c.name;
            }
            ++index;
        }
        EXPECT_FALSE(breaker.state(other).has_value()) << "flows are independent";
    }
}

// A fire counts toward a loop when the flow may have caused it: its path
// holds what the flow's runs wrote, or the run before it held a node whose
// writes are not recorded (its own or in a flow it called). An outside
// program touching one path again and again is work.
TEST(TriggerLoopBreaker, CountsOnlyFiresTheFlowMayHaveCaused)
{
    // Before each fire; the run it starts completes a second later.
    enum class Run { plain, script, calledScript };
    struct PathStep { const char* path; bool ownWrite; Run run; bool loop; };
    struct PathCase { const char* name; std::vector<PathStep> fires; };
    const PathCase cases[] = {
        { "distinct files from outside, each right after a completion: work, never a loop",
          { { "/in/1", false, Run::plain, false }, { "/in/2", false, Run::plain, false }, { "/in/3", false, Run::plain, false },
            { "/in/4", false, Run::plain, false }, { "/in/5", false, Run::plain, false }, { "/in/6", false, Run::plain, false },
            { "/in/7", false, Run::plain, false }, { "/in/8", false, Run::plain, false } } },
        { "paths the flow wrote itself: the sixth is a loop",
          { { "/in/a", false, Run::plain, false }, { "/in/a-1", true, Run::plain, false }, { "/in/a-2", true, Run::plain, false },
            { "/in/a-3", true, Run::plain, false }, { "/in/a-4", true, Run::plain, false }, { "/in/a-5", true, Run::plain, true } } },
        { "the same path touched from outside again and again: never a loop",
          { { "/in/x", false, Run::plain, false }, { "/in/x", false, Run::plain, false }, { "/in/x", false, Run::plain, false },
            { "/in/x", false, Run::plain, false }, { "/in/x", false, Run::plain, false }, { "/in/x", false, Run::plain, false },
            { "/in/x", false, Run::plain, false }, { "/in/x", false, Run::plain, false } } },
        { "after runs holding a script, any path counts: the sixth is a loop",
          { { "/in/x", false, Run::script, false }, { "/in/x", false, Run::script, false }, { "/in/y", false, Run::script, false },
            { "/in/x", false, Run::script, false }, { "/in/z", false, Run::script, false }, { "/in/x", false, Run::script, true } } },
        { "a script in a called flow counts as the caller's",
          { { "/in/x", false, Run::calledScript, false }, { "/in/x", false, Run::calledScript, false },
            { "/in/x", false, Run::calledScript, false }, { "/in/x", false, Run::calledScript, false },
            { "/in/x", false, Run::calledScript, false }, { "/in/x", false, Run::calledScript, true } } },
        { "a run without the script breaks the chain",
          { { "/in/x", false, Run::script, false }, { "/in/x", false, Run::script, false }, { "/in/x", false, Run::script, false },
            { "/in/x", false, Run::plain, false }, { "/in/x", false, Run::script, false }, { "/in/x", false, Run::script, false },
            { "/in/x", false, Run::script, false }, { "/in/x", false, Run::script, false }, { "/in/x", false, Run::script, false },
            { "/in/x", false, Run::script, true } } },
    };
    for (const PathCase& c : cases) {
        ManualClock clock;
        TriggerLoopBreaker breaker(clock);
        const QUuid flow = QUuid::createUuid();
        int index = 0;
        for (const PathStep& fire : c.fires) {
            EXPECT_EQ(breaker.recordFire(flow, { QString::fromUtf8(fire.path), fire.ownWrite }), fire.loop)
                << c.name << ", fire " << index++;
            clock.advance(1);
            if (fire.run == Run::calledScript)
                breaker.noteUntrackedWrites(flow);
            breaker.recordCompletion(flow, fire.run == Run::script);
            clock.advance(1);
        }
    }
}

} // namespace

namespace {

// Random sequences of fires, completions and time passing, run twice: once
// as they are, once with the wall clock set back or forward by up to a day
// before every action. The answers must be the same: only time passed counts.
TEST(TriggerLoopBreaker, RandomSequencesAnswerTheSameWhateverTheWallClockDoes)
{
    const char* given = std::getenv("FERROWISPS_TEST_SEED");
    const unsigned seed = given ? unsigned(std::strtoul(given, nullptr, 10)) : 20261218u;
    std::mt19937 random(seed);
    for (int round = 0; round < 200; ++round) {
        struct Action { char what; double after; double wallStep; };
        std::vector<Action> actions;
        const int length = std::uniform_int_distribution(1, 40)(random);
        for (int i = 0; i < length; ++i) {
            const char what = "FFC"[std::uniform_int_distribution(0, 2)(random)];
            // Mostly within the refire window, now and then past it.
            const double after = std::uniform_int_distribution(0, 11000)(random) / 1000.0;
            const double wallStep = std::uniform_int_distribution(-86400, 86400)(random);
            actions.push_back({ what, after, wallStep });
        }
        const auto answers = [&](bool stepWallClock) {
            ManualClock clock;
            TriggerLoopBreaker breaker(clock);
            const QUuid flow = QUuid::createUuid();
            // Each action's answer (for a fire) and the chain it leaves.
            std::vector<std::pair<bool, int>> given;
            for (const Action& action : actions) {
                if (stepWallClock)
                    clock.stepWallTime(action.wallStep);
                clock.advance(action.after);
                bool loop = false;
                if (action.what == 'F')
                    loop = breaker.recordFire(flow);
                else
                    breaker.recordCompletion(flow, false);
                const auto state = breaker.state(flow);
                given.emplace_back(loop, state ? state->chainCount : -1);
            }
            return given;
        };
        ASSERT_EQ(answers(true), answers(false)) << "seed " << seed << ", round " << round
                                                 << " (FERROWISPS_TEST_SEED repeats it)";
    }
}

}  // namespace
