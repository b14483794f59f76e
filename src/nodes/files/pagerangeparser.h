#pragma once

#include <QList>
#include <QString>

#include <expected>
#include <optional>

// The page-range grammar of the PDF node: pages and ranges separated by
// commas ("1-5", "2,4,6", "3,1-3"), 1-based, each page taken once in the
// order of first mention; blank means every page.
class PageRangeParser {
public:
    struct RangeError {
        enum class Kind { malformed, outOfBounds };
        Kind kind = Kind::malformed;
        QString spec;        // the whole range text, trimmed
        qint64 pageCount = 0;

        QString description() const;
        bool operator==(const RangeError&) const = default;
    };

    // The 0-based page indices of a document with `pageCount` pages.
    static std::expected<QList<qint64>, RangeError> parse(const std::optional<QString>& range, qint64 pageCount);
};
