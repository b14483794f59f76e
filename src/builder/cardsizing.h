#pragma once

#include <QSizeF>

#include <functional>

class WorkflowNode;

// The size a node's card takes on the canvas (the canvas measures it).
using CardSizing = std::function<QSizeF(const WorkflowNode&)>;
