#pragma once

#include "model/anycodable.h"
#include "model/payload.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <expected>
#include <optional>

// The rename pipeline: an ordered list of steps that turns one file name into
// another. Pure values and functions, no file access: the rename-file node
// runs it on a real file's name, and the rename editor runs it on a sample
// name for its live preview, both over the steps stored under the node's
// "operations" setting. Safe to use from any thread.

// What a step does. The raw values are stored; the order is the order the
// editor offers.
enum class RenameOperationKind {
    insertText,
    addDate,
    parentFolder,
    changeCase,
    slugify,
    extensionCase,
    truncate,
    findReplace,
    regexReplace,
};

namespace renameoperationkind {
const QList<RenameOperationKind>& allCases();
QString rawValue(RenameOperationKind kind);
// Exactly one of the nine raw values (letter case counts); absent otherwise.
std::optional<RenameOperationKind> fromRawValue(const QString& raw);
// The display title: "Insert Text", "Regex Replace", …
QString title(RenameOperationKind kind);
} // namespace renameoperationkind

// The inputs of one pipeline run.
struct RenameContext {
    QDateTime now;                         // "today", and the fallback of the file dates
    std::optional<QDateTime> fileCreated;
    std::optional<QDateTime> fileModified;
    QString parentFolderName;
    Payload payload;                       // what "{{…}}" tokens are filled from
    bool preserveUnresolvedTokens = false; // true keeps a token that finds no value (the editor's preview)

    // The text with its "{{…}}" tokens filled from the payload.
    QString resolveTokens(const QString& text) const;
};

// Why a step failed: its 1-based position, its kind and a reason.
struct RenameOperationError {
    int index = 0;
    RenameOperationKind kind = RenameOperationKind::insertText;
    QString reason;

    // "Operation 2 (Regex Replace): invalid regex pattern \"(\""
    QString errorDescription() const;
    bool operator==(const RenameOperationError&) const = default;
};

struct RenamePipelineResult {
    QStringList steps;                                   // the full name after each step that ran
    std::expected<QString, RenameOperationError> outcome; // the final name, or the first failure

    bool operator==(const RenamePipelineResult&) const = default;
};

// One step.
struct RenameOperation {
    QString id;                       // identity in the editor's list
    RenameOperationKind kind = RenameOperationKind::insertText;
    QMap<QString, QString> params;    // every value is text, numbers and flags included

    // A new step with a fresh id.
    static RenameOperation make(RenameOperationKind kind, QMap<QString, QString> params = {});

    // The integer parameter "count" (0 when absent or not a whole number).
    qint64 count() const;

    // Reads the stored "operations" value, tolerantly: anything that is not a
    // list gives no steps; elements without a known "kind" are dropped; a
    // missing "id" is made up; parameter values that are not text become
    // their text form.
    static QList<RenameOperation> operations(const AnyCodable& config);
    // The stored form: a list of {"id", "kind", "params"} maps.
    static AnyCodable configValue(const QList<RenameOperation>& operations);

    // Runs the steps on a file name (not a path). Never throws: a failing
    // step is reported in the outcome and ends the run.
    static RenamePipelineResult apply(const QList<RenameOperation>& operations, const QString& name,
                                      const RenameContext& context);

    bool operator==(const RenameOperation&) const = default;
};

namespace renamepipeline {
// The integer rule of step parameters: an optional sign and decimal digits
// within 64 bits, nothing else; 0 otherwise.
qint64 integerParameter(const QString& text);
// Expands a replacement template: "$n" is capture group n (a digit 0–9,
// taking a further digit while that still names a group), "\x" is x itself.
// `groups` holds the whole match first.
QString expandTemplate(const QString& replacementTemplate, const QStringList& groups);
// Formats a date with a Unicode date pattern in the "en_US_POSIX" locale and
// the system's time zone; empty when the pattern cannot be used.
QString formatDate(const QDateTime& date, const QString& pattern);
} // namespace renamepipeline
