#pragma once

#include <QString>

class NodeTypeRegistry;
class QMimeData;

// What a drop on the canvas means, read from the dragged data alone: a local
// file goes to the Manual Input trigger it is dropped on, a known node type's
// identifier (the palette's drag) adds that node where it lands.
struct CanvasDrop {
    enum class Kind { none, file, nodeType };
    Kind kind = Kind::none;
    // The file's local path or the node type's identifier.
    QString value;
    bool operator==(const CanvasDrop&) const = default;

    static CanvasDrop of(const QMimeData& data, const NodeTypeRegistry& types);
    // Whether it can land where it is: a file only on an input trigger
    // (`onInputTrigger`), a node type anywhere.
    bool landsOn(bool onInputTrigger) const;
};
