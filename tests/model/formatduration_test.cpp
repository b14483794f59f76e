#include "model/formatduration.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <utility>

namespace {

TEST(FormatDuration, Cases)
{
    const std::pair<std::int64_t, const char*> cases[] = {
        { 0, "0ms" },           { 999, "999ms" },        { -5, "-5ms" },           { -70000, "-70000ms" },
        { 1000, "1.0s" },       { 1049, "1.0s" },        { 1050, "1.1s" },         { 12345, "12.3s" },
        { 59950, "60.0s" },     { 59999, "60.0s" },      { 60000, "1m 0s" },       { 61000, "1m 1s" },
        { 3599999, "59m 59s" }, { 3600000, "60m 0s" },   { 3661000, "61m 1s" },
        { std::numeric_limits<std::int64_t>::max(), "153722867280912m 55s" },
    };
    for (const auto& [ms, text] : cases)
        EXPECT_EQ(formatDuration(ms), text) << ms;
}

// Exact halves of a tenth round to the even digit, as C's "%.1f" does.
TEST(FormatDuration, HalvesRoundToEven)
{
    for (std::int64_t seconds = 1; seconds < 60; ++seconds) {
        EXPECT_EQ(formatDuration(seconds * 1000 + 250), QString::number(seconds) + ".2s") << seconds;
        EXPECT_EQ(formatDuration(seconds * 1000 + 750), QString::number(seconds) + ".8s") << seconds;
    }
}

} // namespace
