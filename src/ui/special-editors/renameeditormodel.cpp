#include "ui/special-editors/renameeditormodel.h"

#include "model/nodeconfig.h"
#include "model/safepathresolver.h"

#include <utility>

const QString RenameEditorModel::defaultSample = QStringLiteral("IMG_4302 D\u00e9j\u00e0 Vu.JPG");

namespace {

std::optional<AnyCodable> storedList(const AnyCodable::Map& config, const QString& key)
{
    const auto it = config.constFind(key);
    if (it == config.constEnd())
        return std::nullopt;
    return *it;
}

}  // namespace

std::optional<QString> RenameEditorModel::Preview::nameAfter(int index) const
{
    if (index < 0 || index >= names.size())
        return std::nullopt;
    return names.at(index);
}

const QList<QList<RenameOperationKind>>& RenameEditorModel::kindGroups()
{
    using K = RenameOperationKind;
    static const QList<QList<K>> groups{{K::insertText, K::addDate, K::parentFolder},
                                        {K::changeCase, K::slugify, K::extensionCase},
                                        {K::truncate, K::findReplace, K::regexReplace}};
    return groups;
}

void RenameEditorModel::load(const AnyCodable::Map& config, const QString& key)
{
    m_known = storedList(config, key);
    m_operations = RenameOperation::operations(m_known.value_or(AnyCodable()));
    m_sample = nodeconfig::text(config, QStringLiteral("previewSample")).value_or(defaultSample);
    m_expanded.reset();
}

bool RenameEditorModel::isStale(const AnyCodable::Map& config, const QString& key) const
{
    return storedList(config, key) != m_known;
}

void RenameEditorModel::reload(const AnyCodable::Map& config, const QString& key)
{
    m_known = storedList(config, key);
    m_operations = RenameOperation::operations(m_known.value_or(AnyCodable()));
    if (m_expanded && *m_expanded >= count())
        m_expanded.reset();
}

bool RenameEditorModel::addStep(RenameOperationKind kind)
{
    m_operations.append(RenameOperation::make(kind));
    m_expanded = count() - 1;
    return true;
}

bool RenameEditorModel::removeStep(int index)
{
    if (index < 0 || index >= count())
        return false;
    m_operations.removeAt(index);
    if (m_expanded == index)
        m_expanded.reset();
    else if (m_expanded && *m_expanded > index)
        m_expanded = *m_expanded - 1;
    return true;
}

bool RenameEditorModel::moveStep(int index, int offset)
{
    const int target = index + offset;
    if (index < 0 || index >= count() || target < 0 || target >= count() || target == index)
        return false;
    m_operations.swapItemsAt(index, target);
    if (m_expanded == index)
        m_expanded = target;
    else if (m_expanded == target)
        m_expanded = index;
    return true;
}

bool RenameEditorModel::setKind(RenameOperationKind kind, int index)
{
    if (index < 0 || index >= count() || m_operations.at(index).kind == kind)
        return false;
    RenameOperation& step = m_operations[index];
    step.kind = kind;
    step.params.clear();
    return true;
}

bool RenameEditorModel::setParam(int index, const QString& key, const QString& value)
{
    if (index < 0 || index >= count())
        return false;
    m_operations[index].params.insert(key, value);
    return true;
}

void RenameEditorModel::toggle(int card)
{
    if (m_expanded == card)
        m_expanded.reset();
    else
        m_expanded = card;
}

QString RenameEditorModel::paramValue(int index, const QString& key, const QString& fallback) const
{
    if (index < 0 || index >= count())
        return fallback;
    return m_operations.at(index).params.value(key, fallback);
}

RenameOperationKind RenameEditorModel::kindAt(int index) const
{
    if (index < 0 || index >= count())
        return RenameOperationKind::insertText;
    return m_operations.at(index).kind;
}

qint64 RenameEditorModel::countAt(int index) const
{
    if (index < 0 || index >= count())
        return 0;
    return m_operations.at(index).count();
}

bool RenameEditorModel::caseSensitiveAt(int index) const
{
    return paramValue(index, QStringLiteral("caseSensitive")) != u"false";
}

AnyCodable RenameEditorModel::commitValue()
{
    AnyCodable value = RenameOperation::configValue(m_operations);
    m_known = value;
    return value;
}

QString RenameEditorModel::baseTitle(const AnyCodable::Map& config)
{
    const QString newName = nodeconfig::text(config, QStringLiteral("newName")).value_or(QString());
    return newName.trimmed().isEmpty() ? QStringLiteral("Original name") : QStringLiteral("Base name");
}

RenameEditorModel::Preview RenameEditorModel::preview(const AnyCodable::Map& config, const QDateTime& now) const
{
    QString sample = m_sample.trimmed();
    if (sample.isEmpty())
        sample = defaultSample;
    RenameContext context;
    context.now = now;
    context.parentFolderName = QStringLiteral("Downloads");
    context.payload = Payload{{QStringLiteral("fileName"), PayloadValue::string(sample)}};
    context.preserveUnresolvedTokens = true;
    const QString newName = nodeconfig::text(config, QStringLiteral("newName")).value_or(QString());
    const QString base = SafePathResolver::normalizedPath(context.resolveTokens(newName));
    Preview preview;
    preview.inputName = base.trimmed().isEmpty() ? sample : base;
    RenamePipelineResult result = RenameOperation::apply(m_operations, preview.inputName, context);
    preview.names = std::move(result.steps);
    preview.outcome = std::move(result.outcome);
    return preview;
}
