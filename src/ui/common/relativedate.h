#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// How much of a unit's name a relative date spells out: "2 hr. ago" or
// "2 hours ago" (in English; other locales word it their own way).
enum class RelativeDateStyle { Abbreviated, Full };

// `date` told relative to `now` in `locale`'s words: the largest calendar
// unit (year, month, week, day, hour, minute, second) in which the two
// differ, counted whole: "3 days ago", "in 2 hr.", and "now" for two moments
// less than a second apart. The flow library, the sidebar, the tray and the settings use it so
// that every screen says the same thing. An invalid date gives an empty text.
QString relativeDateText(const QDateTime& date, const QDateTime& now,
                         RelativeDateStyle style = RelativeDateStyle::Abbreviated,
                         const QLocale& locale = QLocale());

// The unit and signed count behind that text, for callers that need to know
// when it changes.
struct RelativeDateOffset {
    enum class Unit { Second, Minute, Hour, Day, Week, Month, Year };
    Unit unit = Unit::Second;
    qint64 count = 0;  // negative in the past
    bool operator==(const RelativeDateOffset&) const = default;
};
RelativeDateOffset relativeDateOffset(const QDateTime& date, const QDateTime& now);
