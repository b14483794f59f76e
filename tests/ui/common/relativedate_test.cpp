#include "ui/common/relativedate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

const QLocale english(QLocale::English, QLocale::UnitedStates);
const QDateTime now(QDate(2026, 3, 31), QTime(12, 0), Qt::UTC);

TEST(RelativeDate, LargestUnitThatDiffersInBothStyles)
{
    struct Case {
        QDateTime date;
        const char* abbreviated;
        const char* full;
    };
    const Case cases[] = {
        {now, "now", "now"},
        {now.addMSecs(40), "now", "now"},
        {now.addSecs(-1), "1 sec. ago", "1 second ago"},
        {now.addSecs(-59), "59 sec. ago", "59 seconds ago"},
        {now.addSecs(-60), "1 min. ago", "1 minute ago"},
        {now.addSecs(-2 * 3600 - 59 * 60), "2 hr. ago", "2 hours ago"},
        {now.addSecs(90 * 60), "in 1 hr.", "in 1 hour"},
        {now.addDays(-1), "1 day ago", "1 day ago"},
        {now.addSecs(-(2 * 86400 - 1)), "1 day ago", "1 day ago"},
        {now.addDays(-13), "1 wk. ago", "1 week ago"},
        {now.addDays(3), "in 3 days", "in 3 days"},
        // A whole month is reached at the same day of the month, clamped to
        // the month's length: 31 March less a month is 28 February.
        {QDateTime(QDate(2026, 3, 3), QTime(12, 0), Qt::UTC), "4 wk. ago", "4 weeks ago"},
        {QDateTime(QDate(2026, 2, 28), QTime(12, 0), Qt::UTC), "1 mo. ago", "1 month ago"},
        {QDateTime(QDate(2026, 2, 28), QTime(12, 1), Qt::UTC), "4 wk. ago", "4 weeks ago"},
        {QDateTime(QDate(2026, 1, 31), QTime(12, 0), Qt::UTC), "2 mo. ago", "2 months ago"},
        {QDateTime(QDate(2025, 4, 1), QTime(12, 0), Qt::UTC), "11 mo. ago", "11 months ago"},
        {QDateTime(QDate(2024, 3, 31), QTime(11, 0), Qt::UTC), "2 yr. ago", "2 years ago"},
        {QDateTime(QDate(2031, 1, 1), QTime(0, 0), Qt::UTC), "in 4 yr.", "in 4 years"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(relativeDateText(c.date, now, RelativeDateStyle::Abbreviated, english), c.abbreviated)
            << c.date.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(relativeDateText(c.date, now, RelativeDateStyle::Full, english), c.full)
            << c.date.toString(Qt::ISODate).toStdString();
    }
}

TEST(RelativeDate, LocaleWordsAndInvalidDates)
{
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(relativeDateText(now.addSecs(-2 * 3600), now, RelativeDateStyle::Full, german), "vor 2 Stunden");
    EXPECT_EQ(relativeDateText(now.addSecs(-2 * 3600), now, RelativeDateStyle::Full, english), "2 hours ago");
    // The C locale has no language of its own: it is worded in English, with
    // English plurals.
    EXPECT_EQ(relativeDateText(now.addDays(-1), now, RelativeDateStyle::Abbreviated, QLocale::c()), "1 day ago");
    EXPECT_EQ(relativeDateText(now.addDays(-3), now, RelativeDateStyle::Full, QLocale::c()), "3 days ago");
    EXPECT_TRUE(relativeDateText(QDateTime(), now).isEmpty());
    EXPECT_TRUE(relativeDateText(now, QDateTime()).isEmpty());
    EXPECT_EQ(relativeDateOffset(QDateTime(), now), RelativeDateOffset{});
}

TEST(RelativeDate, FormatsOnSeveralThreadsAtOnce)
{
    // Each thread keeps its own formatters: the library formats on the main
    // thread while a worker may format for the tray or a log.
    std::vector<std::thread> threads;
    std::atomic<int> wrong = 0;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&wrong] {
            for (int i = 1; i < 200; ++i)
                if (relativeDateText(now.addSecs(-i * 60), now, RelativeDateStyle::Full, english).isEmpty())
                    ++wrong;
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

} // namespace
