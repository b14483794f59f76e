#include "nodes/files/pagerangeparser.h"

#include "model/blanktrim.h"

#include <QSet>

namespace {

// An optional sign and ASCII digits, within 64 bits.
std::optional<qint64> integer(const QString& text)
{
    qsizetype i = 0;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        ++i;
    if (i == text.size())
        return std::nullopt;
    for (qsizetype j = i; j < text.size(); ++j) {
        if (text.at(j).unicode() < '0' || text.at(j).unicode() > '9')
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

} // namespace

QString PageRangeParser::RangeError::description() const
{
    if (kind == Kind::malformed)
        return QStringLiteral("invalid_page_range: '%1' is not a valid range (use e.g. \"1-5\" or \"2,4,6\")").arg(spec);
    return QStringLiteral("invalid_page_range: '%1' is outside the document's %2 page(s)").arg(spec).arg(pageCount);
}

std::expected<QList<qint64>, PageRangeParser::RangeError> PageRangeParser::parse(const std::optional<QString>& range,
                                                                                qint64 pageCount)
{
    const QString spec = range.value_or(QString()).trimmed();
    QList<qint64> pages;
    if (spec.isEmpty()) {
        for (qint64 i = 0; i < pageCount; ++i)
            pages.append(i);
        return pages;
    }
    const auto malformed = [&] { return std::unexpected(RangeError{RangeError::Kind::malformed, spec, pageCount}); };
    const auto outOfBounds = [&] { return std::unexpected(RangeError{RangeError::Kind::outOfBounds, spec, pageCount}); };
    QSet<qint64> taken;
    const auto take = [&](qint64 page) {
        if (!taken.contains(page - 1)) {
            taken.insert(page - 1);
            pages.append(page - 1);
        }
    };
    for (const QString& rawPiece : spec.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString piece = trimmedSpaceSeparators(rawPiece);
        if (piece.isEmpty())
            continue;
        const qsizetype dash = piece.indexOf(QLatin1Char('-'));
        if (dash >= 0) {
            const std::optional<qint64> lower = integer(trimmedSpaceSeparators(piece.left(dash)));
            const std::optional<qint64> upper = integer(trimmedSpaceSeparators(piece.mid(dash + 1)));
            if (!lower || !upper || *lower < 1 || *upper < *lower)
                return malformed();
            if (*upper > pageCount)
                return outOfBounds();
            for (qint64 page = *lower; page <= *upper; ++page)
                take(page);
        } else {
            const std::optional<qint64> page = integer(piece);
            if (!page || *page < 1)
                return malformed();
            if (*page > pageCount)
                return outOfBounds();
            take(*page);
        }
    }
    if (pages.isEmpty())
        return malformed();
    return pages;
}
