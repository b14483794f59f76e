#pragma once

#include "catalog/configfieldschema.h"
#include "catalog/destructivehint.h"
#include "model/anycodable.h"
#include "model/portdefinition.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The palette section and card colour of a node type. Declaration order is
// the order of allNodeCategories().
enum class NodeCategory { Trigger, Emitter, Condition, Transformer, Action, Ai, Utility };

QString nodeCategoryRawValue(NodeCategory category);
// Exact lower-case raw values only ("trigger", not "Trigger").
std::optional<NodeCategory> nodeCategoryFromRawValue(const QString& raw);
const QList<NodeCategory>& allNodeCategories();

// The category's card colour: its base colour with saturation raised by 18%
// and brightness by 22% (each capped at 1), in light and dark appearance alike.
QColor nodeCategoryColor(NodeCategory category);
// Near-black on light category colours, white on dark ones, by the relative
// luminance of nodeCategoryColor (not of the base colour).
QColor nodeCategoryForegroundColor(NodeCategory category);

// A command-line tool that a node type needs.
struct SystemDependency {
    QString binary;       // the command name looked up on PATH
    QString installHint;  // shown by the inspector when the tool is missing
    QStringList searchPaths; // full paths of the executable, tried first, as written

    // Whether the tool can be run: the first search path that is an
    // executable file answers yes; otherwise the command name is looked up on
    // PATH. Touches only the file system (no child process), so it never
    // hangs, but it is still meant for places where a little blocking is fine.
    bool isInstalled() const;

    bool operator==(const SystemDependency&) const = default;
};

// One payload key a node type puts into its output, offered as `{{key}}` to
// downstream nodes.
struct PayloadVariable {
    QString key;
    QString description;

    bool operator==(const PayloadVariable&) const = default;
};

// Looks at one node's configuration and returns a hint when that
// configuration is destructive.
using DestructiveHintFunction = std::function<std::optional<DestructiveHint>(const AnyCodable::Map& config)>;

// What one kind of node is. Built once by the catalogue and then only read,
// from any thread.
struct NodeTypeDefinition {
    QString id; // "trigger.file_changed": category word, a point, snake-case name
    NodeCategory category = NodeCategory::Action;
    QString name;
    QString icon; // a symbol name; the UI maps it to a bundled icon
    QString description;
    QList<PortDefinition> ports; // declaration order, inlets first in the built-ins
    // The outlet a disabled node of this type hands its input on through.
    std::optional<QString> passthroughOutletID;
    QList<ConfigFieldSchema> configSchema; // display order
    QList<PayloadVariable> outputVariables;
    std::optional<SystemDependency> systemDependency;
    // Destructive whatever the configuration.
    bool isDestructive = false;
    // Empty for types whose configuration is never destructive.
    DestructiveHintFunction destructiveHint;

    QList<PortDefinition> inlets() const;
    QList<PortDefinition> outlets() const;

    // The hint for one node's configuration; absent without a hint function.
    std::optional<DestructiveHint> hint(const AnyCodable::Map& config) const;

    // Every field, with the hint function compared only by presence (functions
    // have no equality).
    bool operator==(const NodeTypeDefinition& other) const;
};
