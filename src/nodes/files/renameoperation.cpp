#include "nodes/files/renameoperation.h"

#include "model/graphemes.h"
#include "model/templateresolver.h"
#include "model/uuidtext.h"
#include "nodes/files/fileoperations.h"
#include "platform/boundedregex.h"

#include <QLocale>
#include <QRegularExpression>

#include <unicode/udat.h>
#include <unicode/utypes.h>

#include <limits>
#include <vector>

// ---- kinds ------------------------------------------------------------------

namespace {

struct KindNames {
    RenameOperationKind kind;
    const char* raw;
    const char* title;
};

constexpr KindNames kKindNames[] = {
    {RenameOperationKind::insertText, "insertText", "Insert Text"},
    {RenameOperationKind::addDate, "addDate", "Add Date"},
    {RenameOperationKind::parentFolder, "parentFolder", "Parent Folder"},
    {RenameOperationKind::changeCase, "changeCase", "Change Case"},
    {RenameOperationKind::slugify, "slugify", "Slugify"},
    {RenameOperationKind::extensionCase, "extensionCase", "Extension Case"},
    {RenameOperationKind::truncate, "truncate", "Truncate"},
    {RenameOperationKind::findReplace, "findReplace", "Find & Replace"},
    {RenameOperationKind::regexReplace, "regexReplace", "Regex Replace"},
};

const KindNames& namesOf(RenameOperationKind kind)
{
    return kKindNames[int(kind)];
}

} // namespace

namespace renameoperationkind {

const QList<RenameOperationKind>& allCases()
{
    static const QList<RenameOperationKind> cases = [] {
        QList<RenameOperationKind> list;
        for (const KindNames& names : kKindNames)
            list.append(names.kind);
        return list;
    }();
    return cases;
}

QString rawValue(RenameOperationKind kind)
{
    return QString::fromLatin1(namesOf(kind).raw);
}

std::optional<RenameOperationKind> fromRawValue(const QString& raw)
{
    for (const KindNames& names : kKindNames) {
        if (raw == QLatin1String(names.raw))
            return names.kind;
    }
    return std::nullopt;
}

QString title(RenameOperationKind kind)
{
    return QString::fromUtf8(namesOf(kind).title);
}

} // namespace renameoperationkind

// ---- helpers ----------------------------------------------------------------

namespace renamepipeline {

qint64 integerParameter(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    if (!form.match(text).hasMatch())
        return 0;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? value : 0;
}

QString expandTemplate(const QString& replacementTemplate, const QStringList& groups)
{
    QString out;
    const qsizetype n = replacementTemplate.size();
    for (qsizetype i = 0; i < n;) {
        const QChar c = replacementTemplate.at(i);
        if (c == QLatin1Char('\\') && i + 1 < n) {
            out += replacementTemplate.at(i + 1);
            i += 2;
            continue;
        }
        if (c == QLatin1Char('$') && i + 1 < n && replacementTemplate.at(i + 1).isDigit()
            && replacementTemplate.at(i + 1).unicode() < 128) {
            qsizetype group = replacementTemplate.at(i + 1).unicode() - '0';
            i += 2;
            while (i < n && replacementTemplate.at(i).unicode() >= '0' && replacementTemplate.at(i).unicode() <= '9') {
                const qsizetype longer = group * 10 + (replacementTemplate.at(i).unicode() - '0');
                if (longer >= groups.size())
                    break;
                group = longer;
                ++i;
            }
            if (group < groups.size())
                out += groups.at(group);
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

QString formatDate(const QDateTime& date, const QString& pattern)
{
    UErrorCode status = U_ZERO_ERROR;
    UDateFormat* format = udat_open(UDAT_PATTERN, UDAT_PATTERN, "en_US_POSIX", nullptr, 0,
                                    reinterpret_cast<const UChar*>(pattern.utf16()), int32_t(pattern.size()), &status);
    if (U_FAILURE(status) || !format) {
        if (format)
            udat_close(format);
        return {};
    }
    const UDate when = UDate(date.toMSecsSinceEpoch());
    std::vector<UChar> buffer(64);
    status = U_ZERO_ERROR;
    int32_t length = udat_format(format, when, buffer.data(), int32_t(buffer.size()), nullptr, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        buffer.resize(size_t(length) + 1);
        status = U_ZERO_ERROR;
        length = udat_format(format, when, buffer.data(), int32_t(buffer.size()), nullptr, &status);
    }
    udat_close(format);
    if (U_FAILURE(status))
        return {};
    return QString(reinterpret_cast<const QChar*>(buffer.data()), length);
}

} // namespace renamepipeline

namespace {

using renamepipeline::integerParameter;

qsizetype graphemeCount(const QList<qsizetype>& boundaries)
{
    return boundaries.size() - 1;
}

QString titleCased(const QString& text)
{
    const QLocale locale = QLocale::system();
    QString out;
    qsizetype i = 0;
    while (i < text.size()) {
        if (text.at(i).isSpace()) {
            out += text.at(i++);
            continue;
        }
        qsizetype end = i;
        while (end < text.size() && !text.at(end).isSpace())
            ++end;
        const QString word = text.mid(i, end - i);
        const qsizetype firstLength = word.at(0).isHighSurrogate() && word.size() > 1 ? 2 : 1;
        const char32_t first = firstLength == 2 ? QChar::surrogateToUcs4(word.at(0), word.at(1)) : word.at(0).unicode();
        const char32_t title = QChar::toTitleCase(first);
        out += QString::fromUcs4(&title, 1);
        out += locale.toLower(word.mid(firstLength));
        i = end;
    }
    return out;
}

QString withoutDiacritics(const QString& text)
{
    const QString decomposed = text.normalized(QString::NormalizationForm_D);
    QString kept;
    kept.reserve(decomposed.size());
    for (const char32_t c : decomposed.toUcs4()) {
        if (QChar::category(c) != QChar::Mark_NonSpacing)
            kept += QString::fromUcs4(&c, 1);
    }
    return kept.normalized(QString::NormalizationForm_C);
}

QString slugified(const QString& base, const QString& separator)
{
    const QString folded = withoutDiacritics(base).toLower();
    QStringList pieces;
    QString piece;
    for (const char32_t c : folded.toUcs4()) {
        if (QChar::isLetterOrNumber(c) || QChar::isMark(c)) {
            piece += QString::fromUcs4(&c, 1);
        } else if (!piece.isEmpty()) {
            pieces.append(piece);
            piece.clear();
        }
    }
    if (!piece.isEmpty())
        pieces.append(piece);
    return pieces.join(separator);
}

QString placed(const QString& base, const QString& addition, const QString& separator, const QString& placement)
{
    return placement == QLatin1String("start") ? addition + separator + base : base + separator + addition;
}

QString parameter(const RenameOperation& step, const char* key, const QString& fallback = {})
{
    return step.params.value(QString::fromLatin1(key), fallback);
}

// Applies one step to the name's parts; the reason of a failure otherwise.
std::expected<void, QString> applyStep(const RenameOperation& step, fileops::NameParts& name,
                                       const RenameContext& context)
{
    QString& base = name.base;
    switch (step.kind) {
    case RenameOperationKind::insertText: {
        const QString text = context.resolveTokens(parameter(step, "text"));
        const QString placement = parameter(step, "placement", QStringLiteral("end"));
        if (placement == QLatin1String("start")) {
            base = text + base;
        } else if (placement == QLatin1String("index")) {
            const QList<qsizetype> boundaries = graphemeBoundaries(base);
            const qint64 index = std::clamp<qint64>(integerParameter(parameter(step, "index")), 0,
                                                    graphemeCount(boundaries));
            base.insert(boundaries.at(index), text);
        } else {
            base += text;
        }
        return {};
    }
    case RenameOperationKind::addDate: {
        const QString source = parameter(step, "source", QStringLiteral("today"));
        QDateTime date = context.now;
        if (source == QLatin1String("created") && context.fileCreated)
            date = *context.fileCreated;
        else if (source == QLatin1String("modified") && context.fileModified)
            date = *context.fileModified;
        const QString format = parameter(step, "format", QStringLiteral("iso"));
        QString pattern = QStringLiteral("yyyy-MM-dd");
        if (format == QLatin1String("compact"))
            pattern = QStringLiteral("yyyyMMdd");
        else if (format == QLatin1String("timestamp"))
            pattern = QStringLiteral("yyyy-MM-dd_HH-mm-ss");
        else if (format == QLatin1String("custom") && !parameter(step, "customFormat").isEmpty())
            pattern = parameter(step, "customFormat");
        base = placed(base, renamepipeline::formatDate(date, pattern), parameter(step, "separator", QStringLiteral("-")),
                      parameter(step, "placement", QStringLiteral("end")));
        return {};
    }
    case RenameOperationKind::parentFolder:
        base = placed(base, context.parentFolderName, parameter(step, "separator", QStringLiteral("-")),
                      parameter(step, "placement", QStringLiteral("end")));
        return {};
    case RenameOperationKind::changeCase: {
        const QString mode = parameter(step, "mode", QStringLiteral("lower"));
        if (mode == QLatin1String("upper"))
            base = base.toUpper();
        else if (mode == QLatin1String("capitalize"))
            base = titleCased(base);
        else
            base = base.toLower();
        return {};
    }
    case RenameOperationKind::slugify:
        base = slugified(base, parameter(step, "style") == QLatin1String("snake") ? QStringLiteral("_")
                                                                                  : QStringLiteral("-"));
        return {};
    case RenameOperationKind::extensionCase:
        name.extension = parameter(step, "mode") == QLatin1String("upper") ? name.extension.toUpper()
                                                                            : name.extension.toLower();
        return {};
    case RenameOperationKind::truncate: {
        const QList<qsizetype> boundaries = graphemeBoundaries(base);
        const qint64 length = graphemeCount(boundaries);
        const qint64 n = std::min(std::max<qint64>(step.count(), 0), length);
        if (parameter(step, "from") == QLatin1String("start"))
            base = base.mid(boundaries.at(n));
        else
            base = base.left(boundaries.at(length - n));
        return {};
    }
    case RenameOperationKind::findReplace: {
        const QString find = context.resolveTokens(parameter(step, "find"));
        if (find.isEmpty())
            return {};
        const QString replacement = context.resolveTokens(parameter(step, "replace"));
        const Qt::CaseSensitivity sensitivity = parameter(step, "caseSensitive", QStringLiteral("true"))
                                                        == QLatin1String("false")
                                                    ? Qt::CaseInsensitive
                                                    : Qt::CaseSensitive;
        // Canonically equivalent spellings match: both sides are composed
        // before the search, and the base only changes when something matched.
        QString composed = base.normalized(QString::NormalizationForm_C);
        const QString composedFind = find.normalized(QString::NormalizationForm_C);
        if (composed.contains(composedFind, sensitivity))
            base = composed.replace(composedFind, replacement, sensitivity);
        return {};
    }
    case RenameOperationKind::regexReplace: {
        const QString pattern = parameter(step, "pattern");
        const QString replacementTemplate = context.resolveTokens(parameter(step, "template"));
        // The pattern is the user's (or an imported flow's): searched at a
        // bounded cost, so a runaway pattern fails this step instead of
        // holding the editor's preview or a worker.
        const BoundedRegexReplace::Result result = BoundedRegexReplace{}.replace(
            pattern, base,
            [&](const QStringList& groups) { return renamepipeline::expandTemplate(replacementTemplate, groups); });
        switch (result.outcome) {
        case BoundedRegexReplace::Outcome::InvalidPattern:
            return std::unexpected(QStringLiteral("invalid regex pattern \"") + pattern + QLatin1Char('"'));
        case BoundedRegexReplace::Outcome::LimitReached:
            return std::unexpected(QStringLiteral("regex pattern \"") + pattern
                                   + QStringLiteral("\" needs too much work on this name"));
        case BoundedRegexReplace::Outcome::Match:
            base = result.text;
            break;
        case BoundedRegexReplace::Outcome::NoMatch:
        case BoundedRegexReplace::Outcome::InvalidSubject:
            break;
        }
        return {};
    }
    }
    return {};
}

} // namespace

// ---- context, errors, steps -------------------------------------------------

QString RenameContext::resolveTokens(const QString& text) const
{
    if (!preserveUnresolvedTokens)
        return resolveTemplate(text, payload);
    return replacePlaceholders(text, placeholderRegularExpression(), [this](QStringView inner) {
        const QString path = trimmedPlaceholderPath(inner);
        if (path == QLatin1String("payload"))
            return payload.jsonText();
        if (const std::optional<PayloadValue> value = payload.valueAtPath(path)) {
            if (const std::optional<QString> form = value->stringValue())
                return *form;
        }
        return QStringLiteral("{{") + inner.toString() + QStringLiteral("}}");
    });
}

QString RenameOperationError::errorDescription() const
{
    return QStringLiteral("Operation %1 (%2): %3").arg(QString::number(index), renameoperationkind::title(kind), reason);
}

RenameOperation RenameOperation::make(RenameOperationKind kind, QMap<QString, QString> params)
{
    return RenameOperation{uuidText(QUuid::createUuid()), kind, std::move(params)};
}

qint64 RenameOperation::count() const
{
    return integerParameter(params.value(QStringLiteral("count")));
}

QList<RenameOperation> RenameOperation::operations(const AnyCodable& config)
{
    QList<RenameOperation> steps;
    const std::optional<AnyCodable::List> list = config.listValue();
    if (!list)
        return steps;
    for (const AnyCodable& element : *list) {
        const std::optional<AnyCodable::Map> map = element.mapValue();
        if (!map || map->isEmpty())
            continue;
        const std::optional<QString> rawKind = map->value(QStringLiteral("kind")).stringValue();
        const std::optional<RenameOperationKind> kind = rawKind ? renameoperationkind::fromRawValue(*rawKind)
                                                                : std::nullopt;
        if (!kind)
            continue;
        RenameOperation step;
        step.kind = *kind;
        step.id = map->value(QStringLiteral("id")).stringValue().value_or(uuidText(QUuid::createUuid()));
        if (const std::optional<AnyCodable::Map> params = map->value(QStringLiteral("params")).mapValue()) {
            for (auto it = params->begin(); it != params->end(); ++it)
                step.params.insert(it.key(), it.value().stringValue().value_or(it.value().description()));
        }
        steps.append(step);
    }
    return steps;
}

AnyCodable RenameOperation::configValue(const QList<RenameOperation>& operations)
{
    AnyCodable::List list;
    for (const RenameOperation& step : operations) {
        AnyCodable::Map params;
        for (auto it = step.params.begin(); it != step.params.end(); ++it)
            params.insert(it.key(), AnyCodable(it.value()));
        list.append(AnyCodable(AnyCodable::Map{
            {QStringLiteral("id"), AnyCodable(step.id)},
            {QStringLiteral("kind"), AnyCodable(renameoperationkind::rawValue(step.kind))},
            {QStringLiteral("params"), AnyCodable(params)},
        }));
    }
    return AnyCodable(list);
}

RenamePipelineResult RenameOperation::apply(const QList<RenameOperation>& operations, const QString& name,
                                            const RenameContext& context)
{
    fileops::NameParts parts = fileops::splitName(name);
    RenamePipelineResult result{{}, parts.joined()};
    for (qsizetype i = 0; i < operations.size(); ++i) {
        const RenameOperation& step = operations.at(i);
        if (auto applied = applyStep(step, parts, context); !applied) {
            result.outcome = std::unexpected(RenameOperationError{int(i + 1), step.kind, applied.error()});
            return result;
        }
        result.steps.append(parts.joined());
    }
    result.outcome = parts.joined();
    return result;
}
