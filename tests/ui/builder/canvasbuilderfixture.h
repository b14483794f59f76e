#pragma once

#include "builder/builderfixture.h"
#include "ui/canvas/cardsize.h"

// The builder's fixture with its cards measured as the canvas draws them.
class CanvasBuilderFixture : public BuilderFixture {
public:
    CardSizing cardSize()
    {
        return [this](const WorkflowNode& node) { return measuredCardSize(node, registry()); };
    }
};
