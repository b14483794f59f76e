#include "builder/graphautolayout.h"

#include "catalog/nodetypeids.h"
#include "catalog/nodetyperegistry.h"
#include "model/uuidtext.h"
#include "model/workflow.h"

#include <algorithm>

namespace {

constexpr double kColumnOrigin = 100;
constexpr double kColumnPitch = 350;
constexpr double kCentreLine = 200;
constexpr double kLayerDrop = 60;
constexpr double kSlotPitch = 160;
constexpr double kMinimumGap = 160;
constexpr double kBranchOffset = 120;
constexpr double kFreeNoteColumn = 100;
constexpr double kFreeNoteClearance = 28;
constexpr double kFreeNoteGap = 16;
constexpr double kFreeNoteBaseline = 172;

bool isNote(const WorkflowNode& node)
{
    return node.typeID() == NodeTypeID::note;
}

struct Member {
    WorkflowNodePtr node;
    QString idText;
    double key = 0;
    double proposed = 0;
};

} // namespace

std::optional<QUuid> noteAnchorID(const WorkflowNode& node)
{
    if (!isNote(node))
        return std::nullopt;
    const auto text = node.config().value(QStringLiteral("anchorNodeID")).stringValue();
    if (!text || text->size() != 36)
        return std::nullopt;
    const QUuid id = QUuid::fromString(*text);
    if (id.isNull())
        return std::nullopt;
    return id;
}

double GraphAutoLayout::estimatedCardHeight(const WorkflowNode& node, const NodeTypeRegistry& registry)
{
    const auto definition = registry.definition(node.typeID());
    if (!definition)
        return 98;
    const auto rows = std::max<qsizetype>({definition->inlets().size(), definition->outlets().size(), 1});
    return 98 + 24 * double(rows - 1);
}

QPointF GraphAutoLayout::anchoredNotePosition(const QPointF& anchorPosition, const WorkflowNode& anchor,
                                              const NodeTypeRegistry& registry)
{
    return QPointF(anchorPosition.x() + 20, anchorPosition.y() + estimatedCardHeight(anchor, registry) + 10);
}

QHash<QUuid, QPointF> GraphAutoLayout::layout(const Workflow& workflow, const CardSizing& cardSize)
{
    QHash<QUuid, QPointF> positions;
    const auto layers = workflow.layers();
    if (!layers) {
        for (const WorkflowNodePtr& node : workflow.nodes())
            positions.insert(node->id(), node->position());
        return positions;
    }

    QHash<QUuid, QString> idText;
    for (auto it = workflow.nodes().begin(); it != workflow.nodes().end(); ++it)
        idText.insert(it.key(), uuidText(it.key()));
    QHash<QUuid, QList<const Connection*>> incoming;
    for (const Connection& connection : workflow.connections())
        incoming[connection.targetNodeID].append(&connection);

    const auto parentMeanY = [&](const QUuid& nodeID) {
        double sum = 0;
        int count = 0;
        for (const Connection* connection : incoming.value(nodeID)) {
            const auto found = positions.constFind(connection->sourceNodeID);
            if (found != positions.constEnd()) {
                sum += found->y();
                ++count;
            }
        }
        return count == 0 ? kCentreLine : sum / count;
    };
    // Of the yes/no connections into the node, the one whose source comes
    // first by id; between two of one source, the first in map order.
    const auto branchY = [&](const QUuid& nodeID) -> std::optional<double> {
        const Connection* chosen = nullptr;
        QString chosenSource;
        for (const Connection* connection : incoming.value(nodeID)) {
            if (connection->sourcePortID != u"outlet_yes" && connection->sourcePortID != u"outlet_no")
                continue;
            const QString source = idText.value(connection->sourceNodeID, uuidText(connection->sourceNodeID));
            if (!chosen || source < chosenSource) {
                chosen = connection;
                chosenSource = source;
            }
        }
        if (!chosen)
            return std::nullopt;
        const auto found = positions.constFind(chosen->sourceNodeID);
        const double base = found != positions.constEnd() ? found->y() : kCentreLine;
        return chosen->sourcePortID == u"outlet_yes" ? base - kBranchOffset : base + kBranchOffset;
    };

    for (qsizetype layer = 0; layer < layers->size(); ++layer) {
        std::vector<Member> members;
        for (const WorkflowNodePtr& node : layers->at(layer)) {
            if (!isNote(*node))
                members.push_back(Member{node, idText.value(node->id())});
        }
        for (Member& member : members)
            member.key = parentMeanY(member.node->id());
        std::sort(members.begin(), members.end(), [](const Member& a, const Member& b) {
            return a.key != b.key ? a.key < b.key : a.idText < b.idText;
        });
        const double n = double(members.size());
        for (size_t i = 0; i < members.size(); ++i) {
            const auto branch = branchY(members[i].node->id());
            members[i].proposed = branch ? *branch
                                         : kCentreLine + kLayerDrop * double(layer)
                                               + kSlotPitch * (double(i) - (n - 1) / 2);
        }
        std::sort(members.begin(), members.end(), [](const Member& a, const Member& b) {
            return a.proposed != b.proposed ? a.proposed < b.proposed : a.idText < b.idText;
        });
        const double x = kColumnOrigin + kColumnPitch * double(layer);
        std::optional<double> previous;
        for (const Member& member : members) {
            const double y = previous ? std::max(member.proposed, *previous + kMinimumGap) : member.proposed;
            positions.insert(member.node->id(), QPointF(x, y));
            previous = y;
        }
    }

    // Notes last: anchored ones under their anchor, the rest stacked above.
    std::vector<std::pair<QString, WorkflowNodePtr>> notes;
    std::optional<double> topmost;
    for (const WorkflowNodePtr& node : workflow.nodes()) {
        if (isNote(*node)) {
            notes.emplace_back(idText.value(node->id()), node);
        } else if (const auto found = positions.constFind(node->id()); found != positions.constEnd()) {
            topmost = topmost ? std::min(*topmost, found->y()) : found->y();
        }
    }
    std::sort(notes.begin(), notes.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    double cursor = topmost ? *topmost - kFreeNoteClearance : kFreeNoteBaseline;
    for (const auto& [text, note] : notes) {
        if (const auto anchorID = noteAnchorID(*note)) {
            const auto anchorPosition = positions.constFind(*anchorID);
            const WorkflowNodePtr anchor = workflow.node(*anchorID);
            if (anchorPosition != positions.constEnd() && anchor) {
                positions.insert(note->id(), anchoredNotePosition(*anchorPosition, *anchor, workflow.types()));
                continue;
            }
        }
        cursor -= cardSize(*note).height();
        positions.insert(note->id(), QPointF(kFreeNoteColumn, cursor));
        cursor -= kFreeNoteGap;
    }
    return positions;
}
