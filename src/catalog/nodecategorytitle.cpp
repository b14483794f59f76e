#include "catalog/nodecategorytitle.h"

QString nodeCategoryTitle(NodeCategory category)
{
    switch (category) {
    case NodeCategory::Trigger: return QStringLiteral("Triggers");
    case NodeCategory::Emitter: return QStringLiteral("Emitters");
    case NodeCategory::Condition: return QStringLiteral("Conditions");
    case NodeCategory::Transformer: return QStringLiteral("Transformers");
    case NodeCategory::Action: return QStringLiteral("Actions");
    case NodeCategory::Ai: return QStringLiteral("AI");
    case NodeCategory::Utility: return QStringLiteral("Utilities");
    }
    return {};
}
