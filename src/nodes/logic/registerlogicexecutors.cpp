#include "nodes/logic/registerlogicexecutors.h"

#include "engine/nodeexecutorregistry.h"
#include "engine/selfeventsuppressor.h"
#include "store/viewers/filelogstore.h"
#include "nodes/logic/conditionexecutor.h"
#include "nodes/logic/delayexecutor.h"
#include "nodes/logic/logexecutor.h"
#include "nodes/logic/logtofileexecutor.h"
#include "store/viewers/logviewerstore.h"
#include "nodes/logic/loopexecutors.h"
#include "nodes/logic/mathexecutor.h"
#include "nodes/logic/payloadexecutors.h"
#include "nodes/logic/runferrowispexecutor.h"
#include "nodes/logic/timerexecutor.h"
#include "store/viewers/timeseriesstore.h"
#include "nodes/logic/viewerexecutors.h"

void registerLogicExecutors(NodeExecutorRegistry& registry)
{
    registry.registerExecutor(QStringLiteral("condition.compare"), std::make_shared<ConditionExecutor>());
    registry.registerExecutor(QStringLiteral("transformer.for_each"), std::make_shared<ForEachExecutor>());
    registry.registerExecutor(QStringLiteral("control.while"), std::make_shared<WhileExecutor>());
    registry.registerExecutor(QStringLiteral("transformer.template"), std::make_shared<TemplateExecutor>());
    registry.registerExecutor(QStringLiteral("action.set_value"), std::make_shared<SetValueExecutor>());
    registry.registerExecutor(QStringLiteral("transformer.map_keys"), std::make_shared<MapKeysExecutor>());
    registry.registerExecutor(QStringLiteral("transformer.math"), std::make_shared<MathExecutor>());
    registry.registerExecutor(QStringLiteral("utility.log"), std::make_shared<LogExecutor>());
    registry.registerExecutor(QStringLiteral("utility.timer"), std::make_shared<TimerExecutor>());
    registry.registerExecutor(QStringLiteral("action.delay"), std::make_shared<DelayExecutor>());
    registry.registerExecutor(QStringLiteral("action.log_to_file"),
                              std::make_shared<LogToFileExecutor>(SelfEventSuppressor::shared()));
    registry.registerExecutor(QStringLiteral("utility.log_viewer"),
                              std::make_shared<LogViewerExecutor>(LogViewerStore::shared()));
    registry.registerExecutor(QStringLiteral("utility.file_log_viewer"),
                              std::make_shared<FileLogViewerExecutor>(FileLogStore::shared()));
    registry.registerExecutor(QStringLiteral("utility.time_series_viewer"),
                              std::make_shared<TimeSeriesViewerExecutor>(TimeSeriesStore::shared()));
    registry.registerExecutor(QStringLiteral("action.run_ferrowisp"), RunFerrowispExecutor::makeDefault());
}
