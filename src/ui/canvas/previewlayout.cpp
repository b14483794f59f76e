#include "ui/canvas/previewlayout.h"

#include "catalog/nodetypeids.h"
#include "model/nodeconfig.h"
#include "ui/canvas/cardsize.h"
#include "model/uuidtext.h"
#include "model/workflow.h"

#include <QRectF>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace {

constexpr double firstColumnOffset = 170;
constexpr double columnGap = 110;
constexpr double minimumColumnStep = 330;
constexpr double rowPitch = 150;
constexpr double bandPitch = 540;
constexpr double waveAmplitude = 56;
constexpr double wavePeriod = 3.3;
constexpr double jitterAmplitude = 12;
// The room left above a card moved clear of the cards it would cover.
constexpr double clearanceGap = 30;

// The mean y of the placed sources of `node`, over its incoming connections
// (a source joined twice counts twice); 0 without a placed source.
double averageSourceY(const QUuid& node, const Workflow::ConnectionMap& connections,
                      const QHash<QUuid, QPointF>& positions)
{
    double sum = 0;
    int count = 0;
    for (const Connection& connection : connections) {
        if (connection.targetNodeID != node)
            continue;
        const auto placed = positions.constFind(connection.sourceNodeID);
        if (placed == positions.cend())
            continue;
        sum += placed->y();
        ++count;
    }
    return count == 0 ? 0 : sum / count;
}

} // namespace

std::uint64_t PreviewLayout::fnv1a(const QUuid& id)
{
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char byte : id.toRfc4122()) {
        hash ^= static_cast<std::uint8_t>(byte);
        hash *= 1099511628211ULL;
    }
    return hash;
}

double PreviewLayout::jitter(const QUuid& id)
{
    const double u = static_cast<double>(fnv1a(id) % 10000) / 10000.0;
    return (2 * u - 1) * jitterAmplitude;
}

double PreviewLayout::wave(int column)
{
    return std::sin(2 * std::numbers::pi * column / wavePeriod) * waveAmplitude;
}

double PreviewLayout::cardWidth(const WorkflowNode& node)
{
    const QString type = node.typeID();
    double fallback = 220;
    if (type == NodeTypeID::utilityLogViewer || type == NodeTypeID::utilityFileLogViewer)
        fallback = 420;
    else if (type == NodeTypeID::utilityTimeSeriesViewer)
        fallback = 480;
    else
        return fallback;
    const auto width = nodeconfig::number(node.config(), QStringLiteral("_width"));
    return width ? *width : fallback;
}

PreviewLayout PreviewLayout::compute(const Workflow& flow, qint64 bandIndex, qint64 bandCount,
                                     const QHash<QUuid, QPointF>& overrides, const QPointF& origin,
                                     const QList<QRectF>& occupied)
{
    PreviewLayout layout;
    if (flow.nodes().isEmpty())
        return layout;

    const qint64 count = std::max<qint64>(bandCount, 1);
    const qint64 index = std::min(std::max<qint64>(bandIndex, 0), count - 1);
    const double bandY = (static_cast<double>(index) - static_cast<double>(count - 1) / 2) * bandPitch;

    QList<QList<WorkflowNodePtr>> columns;
    if (auto layers = flow.layers())
        columns = std::move(*layers);
    else
        columns = {flow.nodes().values()};

    const auto& connections = flow.connections();
    QList<QUuid> placedOrder;
    double columnX = firstColumnOffset;
    for (int column = 0; column < columns.size(); ++column) {
        QList<WorkflowNodePtr> ordered = columns[column];
        // Averages are read from the columns already placed, so they are
        // fixed while this column is sorted.
        QHash<QUuid, double> average;
        for (const WorkflowNodePtr& node : ordered)
            average.insert(node->id(), averageSourceY(node->id(), connections, layout.positions));
        std::stable_sort(ordered.begin(), ordered.end(), [&](const WorkflowNodePtr& a, const WorkflowNodePtr& b) {
            const double avgA = average.value(a->id());
            const double avgB = average.value(b->id());
            if (avgA != avgB)
                return avgA < avgB;
            return uuidText(a->id()) < uuidText(b->id());
        });

        const double w = wave(column);
        const double x = columnX + origin.x();
        const double n = ordered.size();
        double widest = 0;
        for (int k = 0; k < ordered.size(); ++k) {
            const QUuid id = ordered[k]->id();
            const double y = bandY + w + (k - (n - 1) / 2) * rowPitch + jitter(id) + origin.y();
            layout.positions.insert(id, QPointF(x, y));
            placedOrder.append(id);
            widest = std::max(widest, cardWidth(*ordered[k]));
        }
        columnX += ordered.isEmpty() ? minimumColumnStep : std::max(widest + columnGap, minimumColumnStep);
    }

    QSet<QUuid> pinned;
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it) {
        if (flow.nodes().contains(it.key())) {
            layout.positions.insert(it.key(), it.value() + origin);
            pinned.insert(it.key());
        }
    }
    if (!pinned.isEmpty() || !occupied.isEmpty())
        layout.keepClearOfPlacedCards(flow, placedOrder, pinned, occupied);
    return layout;
}

void PreviewLayout::keepClearOfPlacedCards(const Workflow& flow, const QList<QUuid>& order, const QSet<QUuid>& pinned,
                                           const QList<QRectF>& occupied)
{
    // A card placed by the columns may land on a card already there: one
    // the user put somewhere (a node added after the others were dragged
    // into place), a card of the calling flow beside the sub-flow node, or a
    // card of another band. It moves down below whatever it would cover, as
    // a card hidden under another is one nobody can read or pick. Cards that
    // meet nothing keep the columns' place, so the same flow beside the same
    // cards still gets the same picture.
    QHash<QUuid, QSizeF> sizes;
    const auto rectOf = [&](const QUuid& id) {
        auto size = sizes.find(id);
        if (size == sizes.end())
            size = sizes.insert(id, measuredCardSize(*flow.node(id), flow.types()));
        return QRectF(positions.value(id), *size);
    };
    QSet<QUuid> settled = pinned;
    for (const QUuid& id : order) {
        if (pinned.contains(id))
            continue;
        const auto meets = [&](const QSet<QUuid>& others) -> std::optional<QRectF> {
            const QRectF rect = rectOf(id);
            for (const QRectF& other : occupied) {
                if (rect.intersects(other))
                    return other;
            }
            for (const QUuid& other : others) {
                if (other != id && rect.intersects(rectOf(other)))
                    return rectOf(other);
            }
            return std::nullopt;
        };
        if (!meets(settled))
            continue;
        // Each step lands below a card it met, so it ends after at most one
        // step per card (occupied places included).
        QSet<QUuid> everyCard(order.cbegin(), order.cend());
        everyCard.unite(pinned);
        while (const std::optional<QRectF> met = meets(everyCard))
            positions.insert(id, QPointF(positions.value(id).x(), met->bottom() + clearanceGap));
        settled.insert(id);
    }
}
