#include "nodes/files/fileexecutors.h"

#include "catalog/nodetypeids.h"
#include "engine/nodeexecutorregistry.h"
#include "engine/selfeventsuppressor.h"
#include "nodes/files/deletefileexecutor.h"
#include "nodes/files/exifextracting.h"
#include "nodes/files/extractimagemetadataexecutor.h"
#include "nodes/files/extracttextocrexecutor.h"
#include "nodes/files/extracttextpdfexecutor.h"
#include "nodes/files/libarchiverunner.h"
#include "nodes/files/movefileexecutor.h"
#include "nodes/files/movetotrashexecutor.h"
#include "nodes/files/openfileexecutor.h"
#include "nodes/files/renamefileexecutor.h"
#include "nodes/files/unzipexecutor.h"
#include "nodes/files/writefileexecutor.h"
#include "nodes/files/zipexecutor.h"
#include "platform/desktopopener.h"
#include "platform/permissionprober.h"
#include "platform/timeoutscheduling.h"

#include <memory>

namespace {

// Pause between the looks for a source that a trigger reported but that is
// not there yet (still being written or moved in).
constexpr double kRetryDelaySeconds = 0.5;

// The unzip node's clean-up timers, on the thread that registers (the main thread).
TimeoutScheduling& scratchScheduler()
{
    static QtTimeoutScheduler scheduler;
    return scheduler;
}

} // namespace

void registerFileExecutors(NodeExecutorRegistry& registry, bool testRun,
                           std::shared_ptr<const PhotoOriginalLoading> photoOriginalLoader)
{
    SelfEventSuppressor& suppressor = SelfEventSuppressor::shared();
    registry.registerExecutor(NodeTypeID::actionMoveFile,
                              std::make_shared<MoveFileExecutor>(kRetryDelaySeconds, suppressor));
    registry.registerExecutor(NodeTypeID::actionMoveTrash, std::make_shared<MoveToTrashExecutor>(suppressor));
    registry.registerExecutor(NodeTypeID::actionDeleteFile, std::make_shared<DeleteFileExecutor>(suppressor));
    registry.registerExecutor(NodeTypeID::actionWriteFile, std::make_shared<WriteFileExecutor>(suppressor));
    registry.registerExecutor(NodeTypeID::actionRenameFile,
                              std::make_shared<RenameFileExecutor>(kRetryDelaySeconds, suppressor));
    registry.registerExecutor(
        NodeTypeID::actionOpenFile,
        std::make_shared<OpenFileExecutor>(std::make_shared<SystemDesktopOpener>(), testRun));

    const auto archives = std::make_shared<LibArchiveRunner>();
    registry.registerExecutor(NodeTypeID::actionZip, std::make_shared<ZipExecutor>(archives, suppressor));
    registry.registerExecutor(NodeTypeID::actionUnzip,
                              std::make_shared<UnzipExecutor>(archives, suppressor, scratchScheduler()));

    const auto ocr = std::make_shared<SystemVisionOCRService>();
    registry.registerExecutor(NodeTypeID::transformerExtractImageMetadata,
                              std::make_shared<ExtractImageMetadataExecutor>(std::make_shared<SystemEXIFExtractor>()));
    registry.registerExecutor(NodeTypeID::transformerExtractTextOcr,
                              std::make_shared<ExtractTextOCRExecutor>(std::make_shared<SystemPermissionProber>(), ocr,
                                                                       std::move(photoOriginalLoader)));
    registry.registerExecutor(NodeTypeID::transformerExtractTextPdf,
                              std::make_shared<ExtractTextPDFExecutor>(std::make_shared<SystemPDFTextExtractor>(), ocr,
                                                                       std::make_shared<PDFPageImageStore>()));
}
