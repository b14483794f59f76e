#include "ui/common/settingsaccent.h"

namespace {

QLinearGradient gradient(double r1, double g1, double b1, double r2, double g2, double b2)
{
    QLinearGradient value(0, 0, 1, 1);
    value.setCoordinateMode(QGradient::ObjectMode);
    value.setColorAt(0, QColor::fromRgbF(float(r1), float(g1), float(b1)));
    value.setColorAt(1, QColor::fromRgbF(float(r2), float(g2), float(b2)));
    return value;
}

}  // namespace

namespace SettingsAccent {

// Function-local statics: built once under the compiler's initialisation
// guard, immutable afterwards, so any thread may read them.
const QLinearGradient& general()
{
    static const QLinearGradient value = gradient(0.37, 0.36, 0.90, 0.04, 0.52, 1.00);
    return value;
}

const QLinearGradient& webhooks()
{
    static const QLinearGradient value = gradient(1.00, 0.42, 0.20, 1.00, 0.62, 0.18);
    return value;
}

const QLinearGradient& aiProviders()
{
    static const QLinearGradient value = gradient(0.06, 0.55, 0.62, 0.13, 0.76, 0.73);
    return value;
}

const QLinearGradient& aiAgents()
{
    static const QLinearGradient value = gradient(0.42, 0.28, 0.85, 0.69, 0.32, 0.87);
    return value;
}

const QLinearGradient& flowBuilder()
{
    static const QLinearGradient value = gradient(0.85, 0.24, 0.55, 0.96, 0.38, 0.64);
    return value;
}

const QLinearGradient& inactive()
{
    static const QLinearGradient value = gradient(0.22, 0.22, 0.24, 0.30, 0.30, 0.32);
    return value;
}

}  // namespace SettingsAccent
