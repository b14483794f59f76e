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

} // namespace
