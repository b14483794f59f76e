#include "ui/editor/workflowuistate.h"

#include "model/observablefield.h"
#include "platform/preferences.h"
#include "ui/editor/canvasviewmodel.h"

#include <QVariantMap>

#include <cmath>

namespace {

const QString kDrawer = QStringLiteral("isDrawerExpanded");
const QString kConfig = QStringLiteral("isConfigExpanded");
const QString kConnections = QStringLiteral("isConnectionsExpanded");
const QString kHowToUse = QStringLiteral("isHowToUseExpanded");
const QString kTestPayload = QStringLiteral("isTestPayloadExpanded");
const QString kVariables = QStringLiteral("isVariablesExpanded");
const QString kExecutionData = QStringLiteral("isExecutionDataExpanded");
const QString kAgentTools = QStringLiteral("isAgentToolsExpanded");
const QString kScale = QStringLiteral("canvasScale");
const QString kOffsetX = QStringLiteral("canvasOffsetX");
const QString kOffsetY = QStringLiteral("canvasOffsetY");

bool flag(const QVariantMap& record, const QString& key, bool fallback)
{
    const QVariant value = record.value(key);
    return value.typeId() == QMetaType::Bool ? value.toBool() : fallback;
}

double number(const QVariantMap& record, const QString& key, double fallback)
{
    const QVariant value = record.value(key);
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    default:
        return fallback;
    }
}

}  // namespace

WorkflowUIState::WorkflowUIState(const QUuid& workflowID, Preferences& preferences, QObject* parent)
    : QObject(parent), m_workflowID(workflowID), m_preferences(preferences)
{
    load();
}

QString WorkflowUIState::key(const QUuid& workflowID)
{
    return QStringLiteral("uiState.") + workflowID.toString(QUuid::WithoutBraces).toUpper();
}

#define FERROWISPS_UI_FLAG(setter, member, signal)  \
    void WorkflowUIState::setter(bool value)        \
    {                                               \
        if (storeChanged(member, value))            \
            emit signal();                          \
    }
FERROWISPS_UI_FLAG(setDrawerExpanded, m_drawer, isDrawerExpandedChanged)
FERROWISPS_UI_FLAG(setConfigExpanded, m_config, isConfigExpandedChanged)
FERROWISPS_UI_FLAG(setConnectionsExpanded, m_connections, isConnectionsExpandedChanged)
FERROWISPS_UI_FLAG(setHowToUseExpanded, m_howToUse, isHowToUseExpandedChanged)
FERROWISPS_UI_FLAG(setTestPayloadExpanded, m_testPayload, isTestPayloadExpandedChanged)
FERROWISPS_UI_FLAG(setVariablesExpanded, m_variables, isVariablesExpandedChanged)
FERROWISPS_UI_FLAG(setExecutionDataExpanded, m_executionData, isExecutionDataExpandedChanged)
FERROWISPS_UI_FLAG(setAgentToolsExpanded, m_agentTools, isAgentToolsExpandedChanged)
#undef FERROWISPS_UI_FLAG

void WorkflowUIState::setCanvasScale(double value)
{
    m_scale = value;
}

void WorkflowUIState::setCanvasOffsetX(double value)
{
    m_offsetX = value;
}

void WorkflowUIState::setCanvasOffsetY(double value)
{
    m_offsetY = value;
}

void WorkflowUIState::load()
{
    const QVariant stored = m_preferences.value(key(m_workflowID));
    if (stored.typeId() != QMetaType::QVariantMap)
        return;
    const QVariantMap record = stored.toMap();
    setDrawerExpanded(flag(record, kDrawer, false));
    setConfigExpanded(flag(record, kConfig, true));
    setConnectionsExpanded(flag(record, kConnections, false));
    setHowToUseExpanded(flag(record, kHowToUse, false));
    setTestPayloadExpanded(flag(record, kTestPayload, false));
    setVariablesExpanded(flag(record, kVariables, false));
    setExecutionDataExpanded(flag(record, kExecutionData, false));
    setAgentToolsExpanded(flag(record, kAgentTools, true));
    double scale = number(record, kScale, 1.0);
    double x = number(record, kOffsetX, 0);
    double y = number(record, kOffsetY, 0);
    const bool usable = std::isfinite(scale) && std::isfinite(x) && std::isfinite(y)
                        && scale >= CanvasViewModel::kMinScale && scale <= CanvasViewModel::kMaxScale;
    if (!usable)
        scale = 1.0, x = 0, y = 0;
    setCanvasScale(scale);
    setCanvasOffsetX(x);
    setCanvasOffsetY(y);
}

void WorkflowUIState::save() const
{
    const QVariantMap record{
        {kDrawer, m_drawer},         {kConfig, m_config},         {kConnections, m_connections},
        {kHowToUse, m_howToUse},     {kTestPayload, m_testPayload}, {kVariables, m_variables},
        {kExecutionData, m_executionData}, {kAgentTools, m_agentTools}, {kScale, m_scale},
        {kOffsetX, m_offsetX},       {kOffsetY, m_offsetY},
    };
    m_preferences.setValue(key(m_workflowID), record);
}

void WorkflowUIState::applyCamera(CanvasViewModel& canvas) const
{
    canvas.setScale(m_scale);
    canvas.setOffset({m_offsetX, m_offsetY});
}

void WorkflowUIState::captureCamera(const CanvasViewModel& canvas)
{
    setCanvasScale(canvas.scale());
    setCanvasOffsetX(canvas.offset().x());
    setCanvasOffsetY(canvas.offset().y());
}
