#include "nodes/system/applescriptreplies.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <locale.h>

namespace {

const QChar recordSeparator(30);
const QChar unitSeparator(31);

// The whole text read as a decimal number by the C-locale conversion, which
// must consume all of it; a leading blank or control character refuses it.
std::optional<double> wholeDecimal(const QString& text)
{
    if (text.isEmpty() || text.front().isSpace() || text.front().category() == QChar::Other_Control)
        return std::nullopt;
    const QByteArray bytes = text.toUtf8();
    if (bytes.contains('\0'))
        return std::nullopt;
    // The application runs in the user's locale; numbers here are read in C's.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
    char* end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, cLocale);
    if (end != bytes.constData() + bytes.size())
        return std::nullopt;
    return value;
}

} // namespace

QList<QStringList> appleScriptRecords(const QString& output)
{
    QList<QStringList> records;
    for (const QString& record : output.trimmed().split(recordSeparator, Qt::SkipEmptyParts))
        records.append(record.split(unitSeparator));
    return records;
}

PayloadList parseNoteSearchResults(const QString& output)
{
    PayloadList results;
    for (const QStringList& fields : appleScriptRecords(output)) {
        if (fields.size() < 4)
            continue;
        results.append(PayloadValue::json({
            { QStringLiteral("title"), PayloadValue::string(fields[0]) },
            { QStringLiteral("snippet"), PayloadValue::string(fields[1]) },
            { QStringLiteral("folder"), PayloadValue::string(fields[2]) },
            { QStringLiteral("id"), PayloadValue::string(fields[3]) },
        }));
    }
    return results;
}

PayloadList parseReminderListResults(const QString& output)
{
    PayloadList results;
    for (const QStringList& fields : appleScriptRecords(output)) {
        results.append(PayloadValue::json({
            { QStringLiteral("title"), PayloadValue::string(fields.value(0)) },
            { QStringLiteral("dueDate"), PayloadValue::string(fields.size() > 1 ? fields[1] : QString()) },
            { QStringLiteral("priority"), PayloadValue::string(fields.size() > 2 ? fields[2] : QStringLiteral("0")) },
        }));
    }
    return results;
}

QStringList parseReminderListNames(const QString& output)
{
    return output.trimmed().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

MusicStatus parseMusicStatus(const QString& output)
{
    // Blanks and line breaks are trimmed from the ends, tabs are not.
    qsizetype start = 0;
    qsizetype end = output.size();
    const auto trimmable = [](QChar c) { return c != QLatin1Char('\t') && c.isSpace(); };
    while (start < end && trimmable(output[start]))
        ++start;
    while (end > start && trimmable(output[end - 1]))
        --end;
    const QStringList fields = output.mid(start, end - start).split(QLatin1Char('\t'));
    MusicStatus status;
    status.trackName = fields.value(0);
    status.artistName = fields.value(1);
    status.albumName = fields.value(2);
    status.playing = fields.size() >= 4 && fields[3] == QLatin1String("true");
    return status;
}

std::expected<double, QString> parseStartPosition(const QString& text)
{
    double seconds = 0;
    if (const std::optional<double> plain = wholeDecimal(text)) {
        seconds = *plain;
    } else {
        const QStringList pieces = text.split(QLatin1Char(':'), Qt::SkipEmptyParts);
        std::vector<double> values;
        for (const QString& piece : pieces) {
            const std::optional<double> value = wholeDecimal(piece);
            if (!value)
                break;
            values.push_back(*value);
        }
        if ((pieces.size() != 2 && pieces.size() != 3) || qsizetype(values.size()) != pieces.size())
            return std::unexpected(QStringLiteral("Invalid time format \"") + text
                                   + QStringLiteral("\" — use mm:ss or h:mm:ss"));
        seconds = values.size() == 2 ? values[0] * 60 + values[1] : values[0] * 3600 + values[1] * 60 + values[2];
    }
    if (seconds < 0)
        return std::unexpected(QStringLiteral("Start At cannot be negative"));
    // "inf" and "nan" read as numbers but name no position.
    if (!std::isfinite(seconds))
        return std::unexpected(QStringLiteral("Invalid time format \"") + text
                               + QStringLiteral("\" — use mm:ss or h:mm:ss"));
    return seconds;
}

qint64 truncatedCount(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (value <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return qint64(std::trunc(value));
}
