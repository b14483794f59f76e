#include "catalog/nodetypedefinition.h"

#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

struct Rgb {
    double red, green, blue;
};

struct CategoryInfo {
    NodeCategory category;
    const char* raw;
    Rgb base;
};

constexpr std::array<CategoryInfo, 7> categories{{
    {NodeCategory::Trigger, "trigger", {0.127, 0.493, 0.272}},
    {NodeCategory::Emitter, "emitter", {0.075, 0.472, 0.489}},
    {NodeCategory::Condition, "condition", {0.651, 0.314, 0.413}},
    {NodeCategory::Transformer, "transformer", {0.621, 0.365, 0.095}},
    {NodeCategory::Action, "action", {0.307, 0.447, 0.715}},
    {NodeCategory::Ai, "ai", {0.52, 0.363, 0.645}},
    {NodeCategory::Utility, "utility", {0.399, 0.419, 0.452}},
}};

const CategoryInfo& info(NodeCategory category)
{
    return categories[static_cast<size_t>(category)];
}

// The category colour in sRGB components, computed in doubles so the
// foreground choice sees the same numbers the card is painted with.
Rgb adjustedCategoryRgb(NodeCategory category)
{
    const Rgb base = info(category).base;
    const double maximum = std::max({base.red, base.green, base.blue});
    const double minimum = std::min({base.red, base.green, base.blue});
    const double delta = maximum - minimum;

    // Hue in sixths of the circle (0..6).
    double hue = 0;
    if (delta > 0) {
        if (maximum == base.red)
            hue = std::fmod((base.green - base.blue) / delta + 6.0, 6.0);
        else if (maximum == base.green)
            hue = (base.blue - base.red) / delta + 2.0;
        else
            hue = (base.red - base.green) / delta + 4.0;
    }
    const double saturation = maximum > 0 ? delta / maximum : 0;
    const double brightness = maximum;

    const double s = std::min(saturation * 1.18, 1.0);
    const double v = std::min(brightness * 1.22, 1.0);

    const double chroma = v * s;
    const double x = chroma * (1 - std::fabs(std::fmod(hue, 2.0) - 1));
    const double m = v - chroma;
    Rgb rgb{0, 0, 0};
    switch (static_cast<int>(hue) % 6) {
    case 0: rgb = {chroma, x, 0}; break;
    case 1: rgb = {x, chroma, 0}; break;
    case 2: rgb = {0, chroma, x}; break;
    case 3: rgb = {0, x, chroma}; break;
    case 4: rgb = {x, 0, chroma}; break;
    default: rgb = {chroma, 0, x}; break;
    }
    return {rgb.red + m, rgb.green + m, rgb.blue + m};
}

double linearised(double component)
{
    return component <= 0.03928 ? component / 12.92 : std::pow((component + 0.055) / 1.055, 2.4);
}

QList<PortDefinition> portsOf(const QList<PortDefinition>& ports, PortDirection direction)
{
    QList<PortDefinition> result;
    for (const PortDefinition& port : ports) {
        if (port.direction == direction)
            result.append(port);
    }
    return result;
}

} // namespace

QString nodeCategoryRawValue(NodeCategory category)
{
    return QString::fromLatin1(info(category).raw);
}

std::optional<NodeCategory> nodeCategoryFromRawValue(const QString& raw)
{
    for (const CategoryInfo& entry : categories) {
        if (raw == QLatin1String(entry.raw))
            return entry.category;
    }
    return std::nullopt;
}

const QList<NodeCategory>& allNodeCategories()
{
    static const QList<NodeCategory> all = [] {
        QList<NodeCategory> list;
        for (const CategoryInfo& entry : categories)
            list.append(entry.category);
        return list;
    }();
    return all;
}

QColor nodeCategoryColor(NodeCategory category)
{
    const Rgb rgb = adjustedCategoryRgb(category);
    return QColor::fromRgbF(float(rgb.red), float(rgb.green), float(rgb.blue), 1.0f);
}

QColor nodeCategoryForegroundColor(NodeCategory category)
{
    const Rgb rgb = adjustedCategoryRgb(category);
    const double luminance =
        0.2126 * linearised(rgb.red) + 0.7152 * linearised(rgb.green) + 0.0722 * linearised(rgb.blue);
    if (luminance > 0.35)
        return QColor::fromRgbF(0.08f, 0.09f, 0.10f, 1.0f);
    return QColor::fromRgbF(1.0f, 1.0f, 1.0f, 1.0f);
}

bool SystemDependency::isInstalled() const
{
    for (const QString& path : searchPaths) {
        const QFileInfo file(path);
        if (file.isFile() && file.isExecutable())
            return true;
    }
    if (binary.isEmpty())
        return false;
    return !QStandardPaths::findExecutable(binary).isEmpty();
}

QList<PortDefinition> NodeTypeDefinition::inlets() const
{
    return portsOf(ports, PortDirection::Inlet);
}

QList<PortDefinition> NodeTypeDefinition::outlets() const
{
    return portsOf(ports, PortDirection::Outlet);
}

std::optional<DestructiveHint> NodeTypeDefinition::hint(const AnyCodable::Map& config) const
{
    if (!destructiveHint)
        return std::nullopt;
    return destructiveHint(config);
}

bool NodeTypeDefinition::operator==(const NodeTypeDefinition& other) const
{
    return id == other.id && category == other.category && name == other.name && icon == other.icon
        && description == other.description && ports == other.ports
        && passthroughOutletID == other.passthroughOutletID && configSchema == other.configSchema
        && outputVariables == other.outputVariables && systemDependency == other.systemDependency
        && isDestructive == other.isDestructive && bool(destructiveHint) == bool(other.destructiveHint);
}
