#include "ui/sidebar/nodepalettefilter.h"

namespace NodePaletteFilter {

QString query(const QString& searchText)
{
    auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype begin = 0;
    qsizetype end = searchText.size();
    while (begin < end && blank(searchText[begin]))
        ++begin;
    while (end > begin && blank(searchText[end - 1]))
        --end;
    return searchText.mid(begin, end - begin);
}

bool matches(const NodeTypeDefinition& definition, const QString& query)
{
    return query.isEmpty() || definition.name.contains(query, Qt::CaseInsensitive)
        || definition.description.contains(query, Qt::CaseInsensitive);
}

Sections filtered(const Sections& sections, const QString& searchText)
{
    const QString q = query(searchText);
    if (q.isEmpty())
        return sections;
    Sections result;
    for (const auto& [category, definitions] : sections) {
        QList<NodeTypeDefinition> kept;
        for (const NodeTypeDefinition& definition : definitions) {
            if (matches(definition, q))
                kept.append(definition);
        }
        if (!kept.isEmpty())
            result.append({category, kept});
    }
    return result;
}

QString categorySymbol(NodeCategory category)
{
    switch (category) {
    case NodeCategory::Trigger: return QStringLiteral("bolt.fill");
    case NodeCategory::Emitter: return QStringLiteral("antenna.radiowaves.left.and.right");
    case NodeCategory::Condition: return QStringLiteral("arrow.triangle.branch");
    case NodeCategory::Transformer: return QStringLiteral("wand.and.rays");
    case NodeCategory::Action: return QStringLiteral("play.fill");
    case NodeCategory::Ai: return QStringLiteral("brain");
    case NodeCategory::Utility: return QStringLiteral("wrench.fill");
    }
    return QStringLiteral("circle");
}

}  // namespace NodePaletteFilter
