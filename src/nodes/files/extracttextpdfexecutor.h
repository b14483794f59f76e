#pragma once

#include "engine/nodeexecutor.h"
#include "nodes/files/pdfpageimagestore.h"
#include "nodes/files/pdftextextracting.h"
#include "nodes/files/visionocrservice.h"

#include <memory>

// "transformer.extract_text_pdf": extracts the text of a PDF's pages (a page
// without a text layer is rendered and recognised), emits the whole document
// once on "outlet_document" and each page once on "outlet_page", and with
// `renderPageImages` keeps a PNG of every page. Never throws: a failure gives
// one payload with `success` false and an `error` text.
class ExtractTextPDFExecutor final : public NodeExecutor {
public:
    ExtractTextPDFExecutor(std::shared_ptr<const PDFTextExtracting> extractor,
                           std::shared_ptr<const VisionOCRService> ocrService,
                           std::shared_ptr<const PDFPageImageStoring> pageImageStore)
        : m_extractor(std::move(extractor)), m_ocrService(std::move(ocrService)),
          m_pageImageStore(std::move(pageImageStore)) { }

    NodeOutput execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context) override;

private:
    std::shared_ptr<const PDFTextExtracting> m_extractor;
    std::shared_ptr<const VisionOCRService> m_ocrService;
    std::shared_ptr<const PDFPageImageStoring> m_pageImageStore;
};
