#include "ui/canvas/canvasaccessibility.h"

#include "catalog/nodetyperegistry.h"
#include "ui/canvas/canvasview.h"
#include "ui/canvas/nodecardlayer.h"
#include "ui/editor/canvasviewmodel.h"
#include "ui/editor/workflowviewmodel.h"

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>

namespace {

// One card: its label and place are read from the canvas on every question,
// so the element follows the card.
class CardElement final : public QAccessibleInterface {
public:
    CardElement(CanvasView* canvas, const QUuid& nodeID) : m_canvas(canvas), m_nodeID(nodeID) { }

    bool isValid() const override { return m_canvas && card().has_value(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_canvas ? m_canvas->window()->windowHandle() : nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override
    {
        return m_canvas ? QAccessible::queryAccessibleInterface(m_canvas.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text t) const override
    {
        const auto element = card();
        if (!element)
            return {};
        if (t == QAccessible::Name)
            return element->label;
        if (t == QAccessible::Description)
            return QStringLiteral("node");
        return {};
    }
    void setText(QAccessible::Text, const QString&) override { }
    QRect rect() const override
    {
        const auto element = card();
        if (!element || !m_canvas)
            return {};
        const QRect local = element->rect.toAlignedRect();
        return QRect(m_canvas->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::Grouping; }
    QAccessible::State state() const override { return {}; }

    std::optional<CanvasAccessibleCard> card() const
    {
        if (!m_canvas)
            return std::nullopt;
        for (const CanvasAccessibleCard& element : canvasAccessibleCards(*m_canvas)) {
            if (element.nodeID == m_nodeID)
                return element;
        }
        return std::nullopt;
    }

private:
    QPointer<CanvasView> m_canvas;
    QUuid m_nodeID;
};

class CanvasAccessible final : public QAccessibleWidget {
public:
    explicit CanvasAccessible(CanvasView* canvas) : QAccessibleWidget(canvas, QAccessible::Canvas) { }
    ~CanvasAccessible() override
    {
        for (const QAccessible::Id id : std::as_const(m_children))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return int(elements().size()); }
    QAccessibleInterface* child(int index) const override
    {
        const QList<CanvasAccessibleCard> list = elements();
        if (index < 0 || index >= list.size())
            return nullptr;
        return element(list[index].nodeID);
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const QList<CanvasAccessibleCard> list = elements();
        for (int i = 0; i < list.size(); ++i) {
            if (element(list[i].nodeID) == child)
                return i;
        }
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        for (const CanvasAccessibleCard& card : elements()) {
            QAccessibleInterface* child = element(card.nodeID);
            if (child->rect().contains(x, y))
                return child;
        }
        return nullptr;
    }

private:
    CanvasView* canvas() const { return static_cast<CanvasView*>(widget()); }
    QList<CanvasAccessibleCard> elements() const
    {
        const QList<CanvasAccessibleCard> list = canvasAccessibleCards(*canvas());
        // Elements of cards that are gone are given back.
        QSet<QUuid> present;
        for (const auto& card : list)
            present.insert(card.nodeID);
        for (auto it = m_children.begin(); it != m_children.end();) {
            if (!present.contains(it.key())) {
                QAccessible::deleteAccessibleInterface(it.value());
                it = m_children.erase(it);
            } else {
                ++it;
            }
        }
        return list;
    }
    QAccessibleInterface* element(const QUuid& nodeID) const
    {
        auto it = m_children.constFind(nodeID);
        if (it != m_children.constEnd())
            return QAccessible::accessibleInterface(*it);
        auto* created = new CardElement(canvas(), nodeID);
        m_children.insert(nodeID, QAccessible::registerAccessibleInterface(created));
        return created;
    }

    mutable QHash<QUuid, QAccessible::Id> m_children;
};

}  // namespace

QAccessibleInterface* canvasAccessibleFactory(const QString&, QObject* object)
{
    if (auto* canvas = qobject_cast<CanvasView*>(object))
        return new CanvasAccessible(canvas);
    return nullptr;
}

void installCanvasAccessibility()
{
    static const bool installed = [] {
        QAccessible::installFactory(canvasAccessibleFactory);
        return true;
    }();
    (void)installed;
}

QList<CanvasAccessibleCard> canvasAccessibleCards(const CanvasView& canvas)
{
    QList<CanvasAccessibleCard> result;
    CanvasViewModel* camera = canvas.canvasVM();
    WorkflowViewModel* model = canvas.workflowVM();
    if (!camera || !model)
        return result;
    QList<std::pair<WorkflowNodePtr, NodeCardLayer*>> pairs;
    const QHash<QUuid, NodeCardLayer*>& cards = canvas.sceneSync().nodeCardLayers();
    for (auto it = cards.cbegin(); it != cards.cend(); ++it) {
        if (const WorkflowNodePtr node = model->workflow().node(it.key()))
            pairs.append({node, it.value()});
    }
    std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) {
        const QPointF pa = a.first->position();
        const QPointF pb = b.first->position();
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    const double scale = camera->scale();
    for (const auto& [node, card] : pairs) {
        QString label = node->customName() ? *node->customName() : QString();
        if (!node->customName()) {
            const auto definition = canvas.types().definition(node->typeID());
            label = definition ? definition->name : node->typeID();
        }
        if (card->isDisabledNode())
            label += QStringLiteral(", disabled");
        else if (card->isCurrentlyDestructive())
            label = QStringLiteral("Destructive action — ") + label;
        const QRectF frame = card->frame();
        const QPointF origin = camera->worldToView(frame.topLeft());
        result.append({node->id(), label, QRectF(origin, frame.size() * scale)});
    }
    return result;
}
