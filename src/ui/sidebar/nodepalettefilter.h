#pragma once

#include "catalog/nodetypedefinition.h"

#include <QList>
#include <QString>

#include <utility>

// What the node palette lists for a search: pure functions over the
// registry's sections, so the widget and its tests share one rule.
namespace NodePaletteFilter {

using Sections = QList<std::pair<NodeCategory, QList<NodeTypeDefinition>>>;

// The search text without spaces and tabs at either end (other white space
// is kept, as typed).
QString query(const QString& searchText);
// Whether the type's name or description holds the query, ignoring case. The
// type's id is never searched. An empty query matches everything.
bool matches(const NodeTypeDefinition& definition, const QString& query);
// The sections with only the matching types, empty sections dropped.
Sections filtered(const Sections& sections, const QString& searchText);

QString categorySymbol(NodeCategory category);

}  // namespace NodePaletteFilter
