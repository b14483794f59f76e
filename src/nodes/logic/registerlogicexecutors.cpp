#include "nodes/logic/registerlogicexecutors.h"

#include "catalog/nodetypeids.h"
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
    registry.registerExecutor(NodeTypeID::conditionCompare, std::make_shared<ConditionExecutor>());
    registry.registerExecutor(NodeTypeID::transformerForEach, std::make_shared<ForEachExecutor>());
    registry.registerExecutor(NodeTypeID::controlWhile, std::make_shared<WhileExecutor>());
    registry.registerExecutor(NodeTypeID::transformerTemplate, std::make_shared<TemplateExecutor>());
    registry.registerExecutor(NodeTypeID::actionSetValue, std::make_shared<SetValueExecutor>());
    registry.registerExecutor(NodeTypeID::transformerMapKeys, std::make_shared<MapKeysExecutor>());
    registry.registerExecutor(NodeTypeID::transformerMath, std::make_shared<MathExecutor>());
    registry.registerExecutor(NodeTypeID::utilityLog, std::make_shared<LogExecutor>());
    registry.registerExecutor(NodeTypeID::utilityTimer, std::make_shared<TimerExecutor>());
    registry.registerExecutor(NodeTypeID::actionDelay, std::make_shared<DelayExecutor>());
    registry.registerExecutor(NodeTypeID::actionLogToFile,
                              std::make_shared<LogToFileExecutor>(SelfEventSuppressor::shared()));
    registry.registerExecutor(NodeTypeID::utilityLogViewer,
                              std::make_shared<LogViewerExecutor>(LogViewerStore::shared()));
    registry.registerExecutor(NodeTypeID::utilityFileLogViewer,
                              std::make_shared<FileLogViewerExecutor>(FileLogStore::shared()));
    registry.registerExecutor(NodeTypeID::utilityTimeSeriesViewer,
                              std::make_shared<TimeSeriesViewerExecutor>(TimeSeriesStore::shared()));
    registry.registerExecutor(NodeTypeID::actionRunFerrowisp, RunFerrowispExecutor::makeDefault(registry));
}
