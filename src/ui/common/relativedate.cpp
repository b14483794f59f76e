#include "ui/common/relativedate.h"

#include <unicode/locid.h>
#include <unicode/reldatefmt.h>
#include <unicode/unistr.h>

#include <map>
#include <memory>
#include <utility>

namespace {

using Unit = RelativeDateOffset::Unit;

// The whole number of `step`s that fit between `from` and `to` walking from
// `from` in the direction of `to` (direction = +1 or -1) without passing it.
template <typename Step>
qint64 wholeSteps(const QDateTime& from, const QDateTime& to, int direction, qint64 estimate, Step step)
{
    const auto passed = [&](const QDateTime& at) { return direction > 0 ? at > to : at < to; };
    qint64 count = estimate < 0 ? 0 : estimate;
    while (count > 0 && passed(step(from, direction * count)))
        --count;
    while (!passed(step(from, direction * (count + 1))))
        ++count;
    return count;
}

URelativeDateTimeUnit icuUnit(Unit unit)
{
    switch (unit) {
    case Unit::Second: return UDAT_REL_UNIT_SECOND;
    case Unit::Minute: return UDAT_REL_UNIT_MINUTE;
    case Unit::Hour: return UDAT_REL_UNIT_HOUR;
    case Unit::Day: return UDAT_REL_UNIT_DAY;
    case Unit::Week: return UDAT_REL_UNIT_WEEK;
    case Unit::Month: return UDAT_REL_UNIT_MONTH;
    case Unit::Year: return UDAT_REL_UNIT_YEAR;
    }
    return UDAT_REL_UNIT_SECOND;
}

// ICU's formatters are costly to make and not safe to share between threads:
// each thread keeps one per locale and style.
const icu::RelativeDateTimeFormatter* formatter(const QLocale& locale, RelativeDateStyle style)
{
    thread_local std::map<std::pair<QString, int>, std::unique_ptr<icu::RelativeDateTimeFormatter>> cache;
    const auto key = std::make_pair(locale.name(), int(style));
    if (auto found = cache.find(key); found != cache.end())
        return found->second.get();
    UErrorCode status = U_ZERO_ERROR;
    // The C locale (a session without LANG, as in a service or a bare
    // container) names no language; ICU would fall back to its root data,
    // which has no plural rules and says "1 days ago". English words it.
    const QString name = locale.language() == QLocale::C ? QStringLiteral("en_US_POSIX") : locale.name();
    const icu::Locale icuLocale(name.toUtf8().constData());
    auto made = std::make_unique<icu::RelativeDateTimeFormatter>(
        icuLocale, nullptr, style == RelativeDateStyle::Full ? UDAT_STYLE_LONG : UDAT_STYLE_SHORT,
        UDISPCTX_CAPITALIZATION_NONE, status);
    if (U_FAILURE(status))
        made.reset();
    return cache.emplace(key, std::move(made)).first->second.get();
}

} // namespace

RelativeDateOffset relativeDateOffset(const QDateTime& date, const QDateTime& now)
{
    if (!date.isValid() || !now.isValid() || date == now)
        return {};
    const int direction = date > now ? 1 : -1;
    const QDateTime& from = now;
    const QDateTime& to = date;

    const qint64 years = wholeSteps(from, to, direction, direction * (to.date().year() - from.date().year()) - 1,
                                    [](const QDateTime& at, qint64 n) { return at.addYears(int(n)); });
    if (years > 0)
        return {Unit::Year, direction * years};
    const qint64 monthEstimate =
        direction * ((to.date().year() - from.date().year()) * 12 + to.date().month() - from.date().month()) - 1;
    const qint64 months = wholeSteps(from, to, direction, monthEstimate,
                                     [](const QDateTime& at, qint64 n) { return at.addMonths(int(n)); });
    if (months > 0)
        return {Unit::Month, direction * months};
    const qint64 days = wholeSteps(from, to, direction, direction * from.daysTo(to) - 1,
                                   [](const QDateTime& at, qint64 n) { return at.addDays(n); });
    if (days >= 7)
        return {Unit::Week, direction * (days / 7)};
    if (days > 0)
        return {Unit::Day, direction * days};
    const qint64 seconds = direction * from.secsTo(to);
    if (seconds >= 3600)
        return {Unit::Hour, direction * (seconds / 3600)};
    if (seconds >= 60)
        return {Unit::Minute, direction * (seconds / 60)};
    return {Unit::Second, direction * seconds};
}

QString relativeDateText(const QDateTime& date, const QDateTime& now, RelativeDateStyle style, const QLocale& locale)
{
    if (!date.isValid() || !now.isValid())
        return {};
    const RelativeDateOffset offset = relativeDateOffset(date, now);
    const icu::RelativeDateTimeFormatter* format = formatter(locale, style);
    if (!format)
        return {};
    icu::UnicodeString text;
    UErrorCode status = U_ZERO_ERROR;
    // Under a second apart (a clock a few milliseconds ahead included) is
    // "now", not "in 0 seconds".
    if (offset.count == 0)
        format->format(UDAT_DIRECTION_PLAIN, UDAT_ABSOLUTE_NOW, text, status);
    else
        format->formatNumeric(double(offset.count), icuUnit(offset.unit), text, status);
    if (U_FAILURE(status))
        return {};
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}
