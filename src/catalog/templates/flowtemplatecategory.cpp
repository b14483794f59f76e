#include "catalog/templates/flowtemplatecategory.h"

#include <QHashFunctions>

QString flowTemplateCategoryRawValue(FlowTemplateCategory category)
{
    switch (category) {
    case FlowTemplateCategory::Productivity:
        return QStringLiteral("productivity");
    case FlowTemplateCategory::Files:
        return QStringLiteral("files");
    case FlowTemplateCategory::Ai:
        return QStringLiteral("ai");
    case FlowTemplateCategory::Developer:
        return QStringLiteral("developer");
    case FlowTemplateCategory::System:
        return QStringLiteral("system");
    }
    Q_UNREACHABLE();
    return {};
}

std::optional<FlowTemplateCategory> flowTemplateCategoryFromRawValue(const QString& raw)
{
    for (FlowTemplateCategory category : allFlowTemplateCategories()) {
        if (flowTemplateCategoryRawValue(category) == raw)
            return category;
    }
    return std::nullopt;
}

const QList<FlowTemplateCategory>& allFlowTemplateCategories()
{
    static const QList<FlowTemplateCategory> categories = {
        FlowTemplateCategory::Productivity, FlowTemplateCategory::Files, FlowTemplateCategory::Ai,
        FlowTemplateCategory::Developer,    FlowTemplateCategory::System,
    };
    return categories;
}

size_t qHash(FlowTemplateCategory category, size_t seed) noexcept
{
    return qHash(flowTemplateCategoryRawValue(category), seed);
}
