#pragma once

#include "catalog/nodetypedefinition.h"
#include "model/nodeexecutionstatus.h"
#include "model/workflownode.h"
#include "ui/canvas/cardsummary.h"
#include "ui/canvas/keyedanimations.h"
#include "ui/canvas/viewerbodies.h"
#include "store/viewers/filelogstore.h"
#include "store/viewers/viewerstores.h"

#include <QColor>
#include <QImage>
#include <QGraphicsObject>
#include <QList>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QUuid>
#include <QTextLayout>
#include <QVariantAnimation>

#include <memory>
#include <vector>

#include <optional>

class NodeTypeRegistry;
class PortDotLayer;

// The card of one node, placed at the node's position in canvas coordinates.
// Its mode is fixed by the node type when the card is made: a standard card
// (header, ports, summary, condition rules, badges, run note), a sticky note,
// a log viewer drawn as a small terminal, or a chart of recent values. The
// canvas keeps one per node id and brings it in line with `update`; the
// preview controller makes them the same way for called flows and sets
// their run state directly. Run states start the execution effects on the
// card's `effects`; an unchanged state never restarts them.
class NodeCardLayer : public QGraphicsObject {
    Q_OBJECT
public:
    enum class Mode { standard, note, logViewer, chartViewer };
    enum class VisualStateKind { idle, incoming, running, success, failed, skipped, disabled, deadEnd };
    struct VisualState {
        VisualStateKind kind = VisualStateKind::idle;
        QString text;  // the outlet id of a dead end
        bool operator==(const VisualState&) const = default;
    };
    static VisualState visualState(const NodeExecutionStatus& status);

    static constexpr double kTitleHeight = 34;
    static constexpr double kPortTop = 54;  // title + 8 + 12: centre of the first port row
    static constexpr double kPortPitch = 24;
    static constexpr double kCornerRadius = 8;

    // A viewer card shows what `viewers` hold for its node.
    NodeCardLayer(const WorkflowNode& node, const NodeTypeRegistry& types, const ViewerStores& viewers,
                  QGraphicsItem* parent = nullptr);
    ~NodeCardLayer() override;

    QUuid nodeID() const { return m_nodeID; }
    QString typeID() const { return m_typeID; }
    Mode mode() const { return m_mode; }
    QRectF frame() const { return QRectF(pos(), m_size); }
    void setFrame(const QRectF& frame);

    // Lays the card out for its mode, then (except for a note) applies the
    // state from the node's disabled flag or run status.
    void update(const WorkflowNode& node, bool isSelected);
    using QGraphicsObject::update;
    // True when the state changed and its effect started.
    bool applyVisualState(const NodeExecutionStatus& status);
    void applyStatus(const NodeExecutionStatus& status) { applyVisualState(status); }

    VisualState lastVisualState() const { return m_lastVisualState; }
    bool isSelected() const { return m_isSelected; }
    bool isDisabledNode() const { return m_isDisabledNode; }
    bool isCurrentlyDestructive() const { return m_isCurrentlyDestructive; }
    bool isConditionNode() const { return m_isConditionNode; }
    bool isDependencyUnavailable() const { return m_isDependencyUnavailable; }
    QColor headerColor() const { return m_headerColor; }
    QString title() const { return m_title; }
    const QList<PortDotLayer*>& inputPortLayers() const { return m_inputPortLayers; }
    const QList<PortDotLayer*>& outputPortLayers() const { return m_outputPortLayers; }

    // What the last layout decided, for tests and accessibility.
    const StandardCardLayout& standardLayout() const { return m_standard; }
    QString viewerTitle() const { return m_viewerTitle; }
    const std::optional<ViewerBodies::Chart>& chart() const { return m_chart; }
    const std::optional<ViewerBodies::Note>& note() const { return m_note; }
    const StyledText& logText() const { return m_logText; }
    QColor bodyColor() const { return m_bodyColor; }

    // The card's copy control in card coordinates; empty when it shows none.
    QRectF copyPillFrame() const { return m_copyPillFrame; }
    QString copyPillText() const { return m_copyPillText; }
    // "Copied!" on a lighter pill, back to "Copy" 0.8 seconds later.
    void flashCopied();

    // The run effects of the card (glow, border, shake, arrival).
    EffectLayer& effects() { return m_effects; }
    const EffectLayer& effects() const { return m_effects; }
    QVariantAnimation* animation(const QString& key) const { return m_effects.animations.animation(key); }
    // A white glow under "entranceGlow", 0.9 seconds, after `delay` seconds.
    void playEntranceGlow(double delay);
    // How many times the standard body was drawn into its image while a run
    // effect animated; tests count them.
    int bodyImagesMade() const { return m_bodyImagesMade; }

    // How often the card's picture was drawn (tests): a card cached by the
    // view is drawn again only when what it shows changed.
    int renderCount() const { return m_renderCount; }

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    void configure();
    void layoutStandard(const WorkflowNode& node);
    void layoutViewer(const WorkflowNode& node);
    void layoutNote(const WorkflowNode& node);
    void placePorts();
    void effectsChanged();
    void paintStandard(QPainter* painter);
    // Paints the standard card, from its image while a run effect animates.
    void paintStandardBody(QPainter* painter);
    void paintViewerChrome(QPainter* painter);
    void paintChart(QPainter* painter);
    void paintLog(QPainter* painter);
    void paintNote(QPainter* painter);
    void paintEffects(QPainter* painter, const QRectF& card);
    void paintPortLabels(QPainter* painter, bool dimmed);
    void paintSelection(QPainter* painter, double cornerRadius, double strokeAlpha);
    void paintResizeHandle(QPainter* painter, const QColor& color);

    const NodeTypeRegistry& m_types;
    ViewerStores m_viewers;
    std::optional<NodeTypeDefinition> m_definition;
    QUuid m_nodeID;
    QString m_typeID;
    Mode m_mode = Mode::standard;
    bool m_isConditionNode = false;
    bool m_isDependencyUnavailable = false;
    QColor m_headerColor = QColor(128, 128, 128);
    QColor m_headerForeground = Qt::white;
    QPixmap m_icon;
    QPixmap m_iconDisabled;
    QSizeF m_size;
    QString m_title;
    bool m_isSelected = false;
    bool m_isDisabledNode = false;
    bool m_isCurrentlyDestructive = false;
    VisualState m_lastVisualState;
    QList<PortDotLayer*> m_inputPortLayers;
    QList<PortDotLayer*> m_outputPortLayers;
    StandardCardLayout m_standard;
    QString m_viewerTitle;
    std::optional<ViewerBodies::Chart> m_chart;
    ViewerBodies::ChartPaths m_chartPaths;
    std::optional<ViewerBodies::LogViewer> m_log;
    StyledText m_logText;
    std::optional<ViewerBodies::Note> m_note;
    QColor m_bodyColor;
    QRectF m_copyPillFrame;
    QString m_copyPillText = QStringLiteral("Copy");
    bool m_copyPillFlashing = false;
    bool m_skippedBorder = false;
    double m_portShift = 0;
    // Text laid out once per update, not on every paint.
    struct LogPiece {
        QPointF at;
        QString text;
        QColor color;
    };
    QList<LogPiece> m_logPieces;
    QFont m_logFont;
    std::vector<std::pair<std::unique_ptr<QTextLayout>, double>> m_noteLayouts;  // layout, its top
    void layOutLogText();
    void layOutNoteText();
    EffectLayer m_effects;
    int m_renderCount = 0;
    // While a run effect animates, the card is painted at every frame of the
    // display although only its glow and outline change: the standard
    // card's body is drawn once into an image (at the painter's scale, in
    // device pixels) and the frames draw that image on whole device pixels.
    // What the body shows, and at which scale, is its key; the image goes
    // once the effects end.
    struct BodyImageKey {
        StandardCardLayout layout;
        QSizeF size;
        bool selected = false;
        bool disabled = false;
        bool skippedBorder = false;
        double portShift = 0;
        QColor headerColor;
        QColor headerForeground;
        const void* palette = nullptr;
        bool dark = false;
        qint64 icon = 0;
        double scaleX = 0, scaleY = 0, ratio = 1;
        bool operator==(const BodyImageKey&) const = default;
    };
    BodyImageKey m_bodyImageKey;
    QImage m_bodyImage;
    int m_bodyImagesMade = 0;
};
