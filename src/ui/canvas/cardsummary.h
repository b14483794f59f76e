#pragma once

#include "model/anycodable.h"

#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

class WorkflowNode;
struct NodeTypeDefinition;

// The texts a standard node card shows under its header, so a user reads a
// node's set-up without opening the inspector, and the geometry that places
// them. Pure functions of their arguments.
namespace CardSummary {

// A one-line summary of the node's configuration. The definition's name
// when nothing is worth showing; callers treat that as "no summary".
QString nodeConfigSummary(const WorkflowNode& node, const NodeTypeDefinition& definition);
// A condition node's rules as one line, or none when no rule yields one.
std::optional<QString> conditionSummaryText(const WorkflowNode& node);
// One rule as a line; none when it has no field, or needs a value and has none.
std::optional<QString> ruleSummaryText(const AnyCodable::Map& rule);
QString operatorSymbol(const QString& op);
// The part of an execution annotation a card shows: its words less the
// "_runBy:" markers; none when nothing is left.
std::optional<QString> visibleAnnotation(const std::optional<QString>& annotation);
// Texts of 36 or more user-perceived characters keep their first 32 and "...".
QString shortened(const QString& text);

} // namespace CardSummary

// Where the pieces of a standard card go, in the card's own coordinates
// (origin top-left, y down). Built from the node, its definition and the
// card's flags; the card item applies it.
struct StandardCardLayout {
    static constexpr double width = 220;

    double height = 0;
    QString title;
    std::optional<QString> subtitle;
    std::optional<QString> footer;
    std::optional<QString> annotation;
    std::optional<QString> unavailableText;
    int rows = 1;
    double portFoot = 66;
    bool isDestructive = false;      // destructive and not disabled
    bool showsDisabledBadge = false;
    bool showsDestructiveBadge = false;
    bool showsAccentDot = true;
    double opacity = 1;              // 0.5 when the node's tool is missing

    QRectF headerFrame;
    QRectF iconFrame;
    QRectF accentDotFrame;
    QRectF badgeFrame;
    QRectF badgeIconFrame;
    QRectF titleFrame;
    QRectF subtitleFrame;
    QRectF footerFrame;
    QRectF unavailableFrame;
    QRectF annotationBadgeFrame;
    QRectF annotationTextFrame;     // inside the badge

    // The centre of inlet or outlet port `index`, relative to the card.
    static QPointF inletCenter(int index);
    static QPointF outletCenter(int index, double cardWidth = width);

    // `annotationWidth` measures an annotation in the card's annotation font.
    static StandardCardLayout compute(const WorkflowNode& node, const NodeTypeDefinition& definition,
                                      bool isConditionNode, bool isDependencyUnavailable,
                                      const std::function<double(const QString&)>& annotationWidth);

    bool operator==(const StandardCardLayout&) const = default;
};
