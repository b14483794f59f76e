#pragma once

#include "model/nodeexecutionstatus.h"
#include "catalog/nodetypedefinition.h"
#include "model/workflownode.h"

#include <QColor>
#include <QAbstractAnimation>
#include <QGraphicsObject>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QUuid>

class NodeTypeRegistry;
class PortDotLayer;

// The card of one node: title strip, ports and state, placed at the node's
// position in canvas coordinates. The canvas keeps one per node id and
// brings it in line with `update`; it never rebuilds a card for a change of
// the node, only for a new node or a new appearance.
class NodeCardLayer : public QGraphicsObject {
    Q_OBJECT
public:
    enum class VisualStateKind { idle, incoming, running, success, failed, skipped, disabled, deadEnd };
    struct VisualState {
        VisualStateKind kind = VisualStateKind::idle;
        QString text;  // the reason of a dead end
        bool operator==(const VisualState&) const = default;
    };
    static VisualState visualState(const NodeExecutionStatus& status);

    static constexpr double kTitleHeight = 34;
    static constexpr double kPortTop = 54;  // title + 8 + 12: centre of the first port row
    static constexpr double kPortPitch = 24;
    static constexpr double kCornerRadius = 10;

    NodeCardLayer(const WorkflowNode& node, const NodeTypeRegistry& types, QGraphicsItem* parent = nullptr);
    ~NodeCardLayer() override;

    QUuid nodeID() const { return m_nodeID; }
    QString typeID() const { return m_typeID; }
    QRectF frame() const { return QRectF(pos(), m_size); }
    void setFrame(const QRectF& frame);

    // Content, position, size and selection; then (except for a note) the
    // state from the node's disabled flag or run status.
    void update(const WorkflowNode& node, bool isSelected);
    using QGraphicsObject::update;
    void applyStatus(const NodeExecutionStatus& status);

    VisualState lastVisualState() const { return m_lastVisualState; }
    bool isSelected() const { return m_isSelected; }
    bool isDisabledNode() const { return m_isDisabledNode; }
    bool isCurrentlyDestructive() const { return m_isCurrentlyDestructive; }
    QString title() const { return m_title; }
    const QList<PortDotLayer*>& inputPortLayers() const { return m_inputPortLayers; }
    const QList<PortDotLayer*>& outputPortLayers() const { return m_outputPortLayers; }

    // The card's copy control in card coordinates; empty when it shows none.
    QRectF copyPillFrame() const { return m_copyPillFrame; }
    void setCopyPillFrame(const QRectF& frame);
    QString copyPillText() const { return m_copyPillText; }
    // "Copied!" on a light pill for 0.8 seconds.
    void flashCopied();

    // Named animations of the card, one per key; a new one under a key stops
    // and replaces the old.
    QAbstractAnimation* animation(const QString& key) const { return m_animations.value(key); }
    void addAnimation(const QString& key, QAbstractAnimation* animation);
    // A white glow under "entranceGlow", 0.9 seconds, after `delay` seconds.
    void playEntranceGlow(double delay);
    double glowStrength() const { return m_glow; }

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    const NodeTypeRegistry& types() const { return m_types; }

private:
    void setVisualState(const VisualState& state);
    void placePorts();
    QColor stateColor() const;

    const NodeTypeRegistry& m_types;
    std::optional<NodeTypeDefinition> m_definition;
    QUuid m_nodeID;
    QString m_typeID;
    bool m_isNote = false;
    QSizeF m_size;
    QString m_title;
    QString m_subtitle;
    QColor m_categoryColor;
    QColor m_categoryForeground;
    bool m_isSelected = false;
    bool m_isDisabledNode = false;
    bool m_isCurrentlyDestructive = false;
    VisualState m_lastVisualState;
    QList<PortDotLayer*> m_inputPortLayers;
    QList<PortDotLayer*> m_outputPortLayers;
    QRectF m_copyPillFrame;
    QString m_copyPillText = QStringLiteral("Copy");
    bool m_copyPillFlashing = false;
    QHash<QString, QPointer<QAbstractAnimation>> m_animations;
    double m_glow = 0;
};
