#pragma once

#include "catalog/nodetypedefinition.h"
#include "engine/runregistry.h"

#include <QList>
#include <QUuid>

#include <optional>

class NodeTypeRegistry;
class Workflow;

// The logic of a flow's pipeline dots: one dot per node in run order, the
// dots drawn and the overflow count, each dot's state in a run, the overflow
// label's tint and the three animation values, all as plain functions of the
// flow, the run progress and an injected time (seconds on any scale that all
// rows share, so every row moves in step).
namespace PipelineDots {

enum class Size { Strip, Card, Table, Menu };
enum class DotState { Pending, Completed, Current, Idle };

struct Metrics {
    double dot;          // side d
    double spacing;
    int limit;           // most items in the row
    double labelFontSize;
    double half() const { return dot / 2; }
};
Metrics metrics(Size size);

struct Dot {
    QUuid id;
    NodeCategory category = NodeCategory::Utility;
    bool isDisabled = false;
    bool operator==(const Dot&) const = default;
};

struct Dots {
    QList<Dot> dots;
    bool inRunOrder = false;   // from the topological order (else a cycle: by position)
};
// Unknown node types count as utility.
Dots makeDots(const Workflow& workflow, const NodeTypeRegistry& types);

struct Visible {
    QList<Dot> drawn;
    int overflow = 0;
};
// All dots when they fit the limit (or the limit is below 1); otherwise
// limit − 1 dots and the rest as the overflow (always at least 2).
Visible visibleDots(const QList<Dot>& dots, int limit);

DotState dotState(int position, const QList<Dot>& dots, const std::optional<RunRegistry::RunProgress>& progress);

// The category of the current node when it is among the hidden dots.
std::optional<NodeCategory> overflowTint(int visibleCount, const QList<Dot>& dots,
                                         const std::optional<RunRegistry::RunProgress>& progress);

// The animation values: pulse p (0…1 over 1.4 s), sweep s (0…1 every
// kSweepSeconds, none without motion) and bob b (sine over 3.2 s). Not
// running: p 0, b 0; reduce motion (or running but still): p 0.5, b 0.
inline constexpr double kSweepSeconds = 2.4;
struct Motion {
    double pulse = 0;
    std::optional<double> sweep;
    double bob = 0;
};
Motion motion(double t, bool running, bool reduceMotion);

// How one dot is drawn for its state.
struct DotLook {
    double glow;          // the category-colour shadow's strength g
    double opacity;
    double haloOpacity;   // 0 without a halo
    double scale;
    double offsetY;       // negative moves up
};
DotLook dotLook(DotState state, bool isDisabled, const Motion& motion, double dotSide);

// The label's phase q: 0 not running, 0.5 with reduce motion, else the pulse.
double labelPhase(bool running, bool reduceMotion, const Motion& motion);

}  // namespace PipelineDots
