#pragma once

#include "engine/nodeexecutor.h"
#include "nodes/files/visionocrservice.h"
#include "platform/permissionprober.h"
#include "platform/photooriginalloading.h"

#include <memory>

// "transformer.extract_text_ocr": recognises the text of one image, from a
// file (`imagePath`, else the payload's `filePath`) or, when there is none or
// it cannot be read, from the photo library by the payload's
// `assetIdentifier`. Writes the text under `outputKey` with `ocrConfidence`
// and `ocrLineCount`. Never throws: a failure sets `success` false and an
// `error` text (and `transient` when the library could not supply the image).
class ExtractTextOCRExecutor final : public NodeExecutor {
public:
    // `originalLoader` may be null where no photo library is wired up: an
    // asset then counts as not available.
    ExtractTextOCRExecutor(std::shared_ptr<const PermissionProber> permissionProber,
                           std::shared_ptr<const VisionOCRService> ocrService,
                           std::shared_ptr<const PhotoOriginalLoading> originalLoader)
        : m_permissionProber(std::move(permissionProber)), m_ocrService(std::move(ocrService)),
          m_originalLoader(std::move(originalLoader)) { }

    NodeOutput execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context) override;

private:
    std::shared_ptr<const PermissionProber> m_permissionProber;
    std::shared_ptr<const VisionOCRService> m_ocrService;
    std::shared_ptr<const PhotoOriginalLoading> m_originalLoader;
};
