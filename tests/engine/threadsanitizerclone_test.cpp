#include <QProcess>
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

// The engine's races are only caught if ThreadSanitizer keeps watching after
// something in the process starts a child (QProcess clones with shared
// memory); see tests/support/threadsanitizerclone.cpp.
#if defined(__SANITIZE_THREAD__)

namespace {

int g_unguarded = 0;

void raceAfterStartingAProcess()
{
    QProcess process;
    process.start(QStringLiteral("/bin/true"), {});
    process.waitForFinished();
    std::thread writer([] { g_unguarded = 1; });
    g_unguarded = 2;
    writer.join();
    std::exit(0);
}

} // namespace

TEST(ThreadSanitizerDeathTest, StillReportsRacesAfterAProcessStart)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(raceAfterStartingAProcess(), testing::ExitedWithCode(66), "data race");
}

#endif
