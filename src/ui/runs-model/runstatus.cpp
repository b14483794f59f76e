#include "ui/runs-model/runstatus.h"

#include <QLocale>

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>

#include <memory>

RunStatusLook runStatusLook(ExecutionRunStatus status)
{
    switch (status) {
    case ExecutionRunStatus::Running: return {QStringLiteral("Running"), QStringLiteral("orange")};
    case ExecutionRunStatus::Completed: return {QStringLiteral("Success"), QStringLiteral("green")};
    case ExecutionRunStatus::Failed: return {QStringLiteral("Failed"), QStringLiteral("red")};
    case ExecutionRunStatus::Cancelled: return {QStringLiteral("Cancelled"), QStringLiteral("gray")};
    }
    return {};
}

QColor standardColor(const QString& name)
{
    if (name == u"green")
        return QColor(0x34, 0xC7, 0x59);
    if (name == u"red")
        return QColor(0xFF, 0x3B, 0x30);
    if (name == u"blue")
        return QColor(0x00, 0x7A, 0xFF);
    if (name == u"orange")
        return QColor(0xFF, 0x95, 0x00);
    if (name == u"gray")
        return QColor(0x8E, 0x8E, 0x93);
    return QColor();
}

namespace {

// One formatter per locale name; the pattern generator is costly to make and
// the run list formats a start per row.
struct StartFormatter {
    QString localeName;
    std::unique_ptr<icu::SimpleDateFormat> format;
};

icu::SimpleDateFormat* startFormatter()
{
    static StartFormatter cached;
    const QString name = QLocale().name();
    if (cached.format && cached.localeName == name)
        return cached.format.get();
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale(name.toUtf8().constData());
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status))
        return nullptr;
    const icu::UnicodeString pattern = generator->getBestPattern(icu::UnicodeString("yMMMdjmmss"), status);
    if (U_FAILURE(status))
        return nullptr;
    auto format = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    if (U_FAILURE(status))
        return nullptr;
    cached = {name, std::move(format)};
    return cached.format.get();
}

}  // namespace

QString runStartText(const QDateTime& start)
{
    icu::SimpleDateFormat* format = startFormatter();
    if (!format)
        return QLocale().toString(start.toLocalTime(), QLocale::ShortFormat);
    icu::UnicodeString text;
    format->format(UDate(start.toMSecsSinceEpoch()), text);
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

QString runHeaderText(const ExecutionRun& run)
{
    return runStatusLook(run.status).word + QStringLiteral(" \u2014 ") + runStartText(run.startTime);
}

bool isSubflowRun(const ExecutionRun& run)
{
    for (const NodeExecutionRecord& record : run.nodeResults) {
        if (record.annotation && record.annotation->contains(QLatin1String("_runBy:subflow")))
            return true;
    }
    return false;
}
