#pragma once

#include "catalog/nodetypedefinition.h"

#include <QString>

// The plural title a category is shown under ("Triggers", "AI",
// "Utilities"): the palette's sections, the canvas's Add Node menu, the
// library's legend, the tray's filters and the help pages all use it.
QString nodeCategoryTitle(NodeCategory category);
