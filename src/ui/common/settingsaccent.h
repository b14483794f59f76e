#pragma once

#include <QLinearGradient>

// The settings panes' header gradients, two sRGB stops from the top-left to
// the bottom-right corner of whatever they fill (object-bounding mode). They
// are built once, on the first use of any, and the same values are handed out
// afterwards; the tour's pulse ring strokes with webhooks().
namespace SettingsAccent {

const QLinearGradient& general();      // blue
const QLinearGradient& webhooks();     // orange
const QLinearGradient& aiProviders();  // teal
const QLinearGradient& aiAgents();     // violet
const QLinearGradient& flowBuilder();  // pink
const QLinearGradient& inactive();     // grey: a feature that is off or empty

}  // namespace SettingsAccent
