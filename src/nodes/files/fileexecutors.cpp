#include "nodes/files/fileexecutors.h"

#include "engine/nodeexecutorregistry.h"
#include "engine/selfeventsuppressor.h"
#include "nodes/files/deletefileexecutor.h"
#include "nodes/files/movefileexecutor.h"
#include "nodes/files/movetotrashexecutor.h"
#include "nodes/files/renamefileexecutor.h"
#include "nodes/files/writefileexecutor.h"

#include <memory>

namespace {

// Pause between the looks for a source that a trigger reported but that is
// not there yet (still being written or moved in).
constexpr double kRetryDelaySeconds = 0.5;

} // namespace

void registerFileExecutors(NodeExecutorRegistry& registry)
{
    SelfEventSuppressor& suppressor = SelfEventSuppressor::shared();
    registry.registerExecutor(QStringLiteral("action.move_file"),
                              std::make_shared<MoveFileExecutor>(kRetryDelaySeconds, suppressor));
    registry.registerExecutor(QStringLiteral("action.move_trash"), std::make_shared<MoveToTrashExecutor>(suppressor));
    registry.registerExecutor(QStringLiteral("action.delete_file"), std::make_shared<DeleteFileExecutor>(suppressor));
    registry.registerExecutor(QStringLiteral("action.write_file"), std::make_shared<WriteFileExecutor>(suppressor));
    registry.registerExecutor(QStringLiteral("action.rename_file"),
                              std::make_shared<RenameFileExecutor>(kRetryDelaySeconds, suppressor));
}
