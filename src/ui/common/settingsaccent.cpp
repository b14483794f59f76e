#include "ui/common/settingsaccent.h"

#include <array>

namespace {

enum Accent { General, Webhooks, AIProviders, AIAgents, FlowBuilder, Inactive, AccentCount };

// Each accent's two sRGB stops, red, green and blue from 0 to 1: the top-left
// corner's, then the bottom-right corner's.
struct Stops {
    float from[3];
    float to[3];
};
constexpr Stops kStops[AccentCount] = {
    {{0.37f, 0.36f, 0.90f}, {0.04f, 0.52f, 1.00f}},  // General
    {{1.00f, 0.42f, 0.20f}, {1.00f, 0.62f, 0.18f}},  // Webhooks
    {{0.06f, 0.55f, 0.62f}, {0.13f, 0.76f, 0.73f}},  // AIProviders
    {{0.42f, 0.28f, 0.85f}, {0.69f, 0.32f, 0.87f}},  // AIAgents
    {{0.85f, 0.24f, 0.55f}, {0.96f, 0.38f, 0.64f}},  // FlowBuilder
    {{0.22f, 0.22f, 0.24f}, {0.30f, 0.30f, 0.32f}},  // Inactive
};

// A function-local static: built once under the compiler's initialisation
// guard, immutable afterwards, so any thread may read it.
const QLinearGradient& accent(Accent which)
{
    static const std::array<QLinearGradient, AccentCount> gradients = [] {
        std::array<QLinearGradient, AccentCount> built;
        for (int i = 0; i < AccentCount; ++i) {
            const Stops& stops = kStops[i];
            QLinearGradient& value = built[i];
            value = QLinearGradient(0, 0, 1, 1);
            value.setCoordinateMode(QGradient::ObjectMode);
            value.setColorAt(0, QColor::fromRgbF(stops.from[0], stops.from[1], stops.from[2]));
            value.setColorAt(1, QColor::fromRgbF(stops.to[0], stops.to[1], stops.to[2]));
        }
        return built;
    }();
    return gradients[which];
}

}  // namespace

namespace SettingsAccent {

const QLinearGradient& general() { return accent(General); }
const QLinearGradient& webhooks() { return accent(Webhooks); }
const QLinearGradient& aiProviders() { return accent(AIProviders); }
const QLinearGradient& aiAgents() { return accent(AIAgents); }
const QLinearGradient& flowBuilder() { return accent(FlowBuilder); }
const QLinearGradient& inactive() { return accent(Inactive); }

}  // namespace SettingsAccent
