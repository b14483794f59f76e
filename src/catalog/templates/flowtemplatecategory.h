#pragma once

#include <QList>
#include <QString>

#include <cstddef>
#include <optional>

// The grouping of a flow template in the library. Declaration order is the
// order of allFlowTemplateCategories().
enum class FlowTemplateCategory { Productivity, Files, Ai, Developer, System };

QString flowTemplateCategoryRawValue(FlowTemplateCategory category);
// Exact lower-case raw values only: "files" gives Files, "Files" gives none.
std::optional<FlowTemplateCategory> flowTemplateCategoryFromRawValue(const QString& raw);
const QList<FlowTemplateCategory>& allFlowTemplateCategories();

// Hashes the raw value, so a category hashes like its stored text.
size_t qHash(FlowTemplateCategory category, size_t seed = 0) noexcept;
