#include "ui/runs-model/pipelinedots.h"

#include "catalog/nodetyperegistry.h"
#include "model/uuidtext.h"
#include "model/workflow.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace PipelineDots {

Metrics metrics(Size size)
{
    switch (size) {
    case Size::Strip: return {4, 4, 8, 7};
    case Size::Card: return {8, 8, 12, 10};
    case Size::Table: return {7.5, 7.5, 10, 9.5};
    case Size::Menu: return {7.5, 7.5, 6, 9.5};
    }
    return {8, 8, 12, 10};
}

Dots makeDots(const Workflow& workflow, const NodeTypeRegistry& types)
{
    Dots out;
    QList<WorkflowNodePtr> nodes;
    if (auto order = workflow.topologicalOrder()) {
        nodes = std::move(*order);
        out.inRunOrder = true;
    } else {
        for (const WorkflowNodePtr& node : workflow.nodes())
            nodes.append(node);
        std::sort(nodes.begin(), nodes.end(), [](const WorkflowNodePtr& a, const WorkflowNodePtr& b) {
            const QPointF pa = a->position();
            const QPointF pb = b->position();
            if (pa.x() != pb.x())
                return pa.x() < pb.x();
            if (pa.y() != pb.y())
                return pa.y() < pb.y();
            return uuidText(a->id()) < uuidText(b->id());
        });
    }
    out.dots.reserve(nodes.size());
    for (const WorkflowNodePtr& node : nodes) {
        const auto definition = types.definition(node->typeID());
        out.dots.append({node->id(), definition ? definition->category : NodeCategory::Utility, node->isDisabled()});
    }
    return out;
}

Visible visibleDots(const QList<Dot>& dots, int limit)
{
    if (limit < 1 || dots.size() <= limit)
        return {dots, 0};
    return {dots.mid(0, limit - 1), int(dots.size() - (limit - 1))};
}

DotState dotState(int position, const QList<Dot>& dots, const std::optional<RunRegistry::RunProgress>& progress)
{
    if (position < 0 || position >= dots.size())
        return DotState::Pending;
    const QUuid& id = dots[position].id;
    const std::optional<QUuid> current = progress ? progress->currentNodeID : std::nullopt;
    if (current && *current == id)
        return DotState::Current;
    if (progress && progress->completedNodeIDs.contains(id))
        return DotState::Completed;
    const bool nothingYet = !current && (!progress || progress->completedNodeIDs.isEmpty());
    if (nothingYet && position == 0)
        return DotState::Current;
    return DotState::Pending;
}

std::optional<NodeCategory> overflowTint(int visibleCount, const QList<Dot>& dots,
                                         const std::optional<RunRegistry::RunProgress>& progress)
{
    if (!progress || !progress->currentNodeID)
        return std::nullopt;
    for (qsizetype i = 0; i < dots.size(); ++i) {
        if (dots[i].id == *progress->currentNodeID)
            return i >= visibleCount ? std::optional(dots[i].category) : std::nullopt;
    }
    return std::nullopt;
}

Motion motion(double t, bool running, bool reduceMotion)
{
    if (!running)
        return {};
    if (reduceMotion)
        return {0.5, std::nullopt, 0};
    constexpr double tau = 2 * std::numbers::pi;
    // The position within a period, from 0 up, also before the clock's zero.
    auto phase = [t](double period) { return t - std::floor(t / period) * period; };
    Motion m;
    m.pulse = 0.5 - 0.5 * std::cos(tau * phase(1.4) / 1.4);
    m.sweep = phase(kSweepSeconds) / kSweepSeconds;
    m.bob = std::sin(tau * phase(3.2) / 3.2);
    return m;
}

DotLook dotLook(DotState state, bool isDisabled, const Motion& motion, double dotSide)
{
    DotLook look{};
    switch (state) {
    case DotState::Idle: look = {0.25, 1, 0, 1, 0}; break;
    case DotState::Pending: look = {0, 0.25, 0, 1, 0}; break;
    case DotState::Completed: look = {0.5, 1, 0, 1, 0}; break;
    case DotState::Current:
        look = {0.4 + 0.5 * motion.pulse, 1, 0.25 + 0.3 * motion.pulse, 1 + 0.18 * motion.pulse,
                -0.2 * dotSide * motion.bob};
        break;
    }
    if (isDisabled)
        look.opacity = 0.3;
    return look;
}

double labelPhase(bool running, bool reduceMotion, const Motion& motion)
{
    if (!running)
        return 0;
    return reduceMotion ? 0.5 : motion.pulse;
}

}  // namespace PipelineDots
