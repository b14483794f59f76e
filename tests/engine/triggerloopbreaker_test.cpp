#include "engine/triggerloopbreaker.h"
#include "support/manualclock.h"

#include <gtest/gtest.h>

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
    for (const Case& c : cases) {
        ManualClock clock;
        TriggerLoopBreaker breaker(clock);
        const QUuid flow = QUuid::createUuid();
        const QUuid other = QUuid::createUuid();
        int index = 0;
        for (const Step& step : c.steps) {
            clock.advance(step.after);
            if (step.what == 'F') {
                EXPECT_EQ(breaker.recordFire(flow), step.loop) << c.name << ", step " << index;
            } else {
                breaker.recordCompletion(flow);
            }
            if (step.loop) {
                EXPECT_FALSE(breaker.state(flow).has_value()) << c.name;
            }
            ++index;
        }
        EXPECT_FALSE(breaker.state(other).has_value()) << "flows are independent";
    }
}

// A fire's path and whether the flow wrote it: only fires the flow may have
// caused itself count toward a loop.
TEST(TriggerLoopBreaker, CountsOnlyFiresTheFlowMayHaveCaused)
{
    struct PathStep { const char* path; bool ownWrite; bool loop; };
    struct PathCase { const char* name; std::vector<PathStep> fires; };
    const PathCase cases[] = {
        { "distinct files from outside, each right after a completion: work, never a loop",
          { { "/in/1", false, false }, { "/in/2", false, false }, { "/in/3", false, false }, { "/in/4", false, false },
            { "/in/5", false, false }, { "/in/6", false, false }, { "/in/7", false, false }, { "/in/8", false, false } } },
        { "paths the flow wrote itself: the sixth is a loop",
          { { "/in/a", false, false }, { "/in/a-1", true, false }, { "/in/a-2", true, false }, { "/in/a-3", true, false },
            { "/in/a-4", true, false }, { "/in/a-5", true, true } } },
        { "the same path again and again: the sixth is a loop",
          { { "/in/x", false, false }, { "/in/x", false, false }, { "/in/x", false, false }, { "/in/x", false, false },
            { "/in/x", false, false }, { "/in/x", false, true } } },
        { "a file from outside between own fires breaks the chain",
          { { "/in/x", false, false }, { "/in/x", false, false }, { "/in/x", false, false }, { "/in/y", false, false },
            { "/in/x", false, false }, { "/in/x", false, false }, { "/in/x", false, false }, { "/in/x", false, false },
            { "/in/x", false, true } } },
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
            breaker.recordCompletion(flow);
            clock.advance(1);
        }
    }

    // A path fired long ago is forgotten: firing again is not a repeat.
    ManualClock clock;
    TriggerLoopBreaker breaker(clock);
    const QUuid flow = QUuid::createUuid();
    for (int i = 0; i < 6; ++i) {
        EXPECT_FALSE(breaker.recordFire(flow, { QStringLiteral("/in/%1").arg(i), false }));
        clock.advance(TriggerLoopBreaker::pathMemorySeconds);
        breaker.recordCompletion(flow);
    }
}

} // namespace
