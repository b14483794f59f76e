#pragma once

#include "engine/nodeexecutor.h"
#include "nodes/files/exifextracting.h"

#include <memory>

// "transformer.extract_image_metadata": reads an image's capture metadata
// (date, camera, lens, exposure, size, orientation, GPS) into an `exif` map,
// with flat copies of the date, camera model and lens. Never throws: a
// failure sets `success` false and an `error` text.
class ExtractImageMetadataExecutor final : public NodeExecutor {
public:
    explicit ExtractImageMetadataExecutor(std::shared_ptr<const EXIFExtracting> extractor)
        : m_extractor(std::move(extractor)) { }

    NodeOutput execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context) override;

    // The `exif` map made of a flat property map.
    static PayloadMap exifMap(const QVariantMap& properties);
    // An exposure time as photographers write it: "1/250", "2", "2.5".
    static QString shutterSpeedText(double seconds);

private:
    std::shared_ptr<const EXIFExtracting> m_extractor;
};
