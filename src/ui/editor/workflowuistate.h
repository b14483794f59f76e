#pragma once

#include <QObject>
#include <QPointF>
#include <QString>
#include <QUuid>

class CanvasViewModel;
class Preferences;

// How one flow's editor was laid out when it was last closed: which panels
// and inspector sections were open and where the canvas camera stood. One
// record per flow in the preferences, under "uiState." and the flow's
// upper-case UUID, always with all eleven entries. The panels' setters
// announce only a change (the camera's, which nobody follows, announce
// nothing); none saves: the editor saves once, when it closes. Main thread
// only.
class WorkflowUIState final : public QObject {
    Q_OBJECT
public:
    WorkflowUIState(const QUuid& workflowID, Preferences& preferences, QObject* parent = nullptr);

    static QString key(const QUuid& workflowID);

    QUuid workflowID() const { return m_workflowID; }
    bool isDrawerExpanded() const { return m_drawer; }
    bool isConfigExpanded() const { return m_config; }
    bool isConnectionsExpanded() const { return m_connections; }
    bool isHowToUseExpanded() const { return m_howToUse; }
    bool isTestPayloadExpanded() const { return m_testPayload; }
    bool isVariablesExpanded() const { return m_variables; }
    bool isExecutionDataExpanded() const { return m_executionData; }
    bool isAgentToolsExpanded() const { return m_agentTools; }
    double canvasScale() const { return m_scale; }
    double canvasOffsetX() const { return m_offsetX; }
    double canvasOffsetY() const { return m_offsetY; }

    void setDrawerExpanded(bool value);
    void setConfigExpanded(bool value);
    void setConnectionsExpanded(bool value);
    void setHowToUseExpanded(bool value);
    void setTestPayloadExpanded(bool value);
    void setVariablesExpanded(bool value);
    void setExecutionDataExpanded(bool value);
    void setAgentToolsExpanded(bool value);
    void setCanvasScale(double value);
    void setCanvasOffsetX(double value);
    void setCanvasOffsetY(double value);

    // Reads the flow's record; a missing record keeps every field, a missing
    // or mistyped entry gives its default. A camera that is not finite or
    // whose scale lies outside the canvas's zoom bounds is not restored: the
    // canvas would draw nothing (or an unreachable corner) from it, so the
    // default camera stands instead.
    void load();
    void save() const;

    // The editor screen's two uses of the camera: restore it when the canvas
    // is shown, copy it back when the screen goes away.
    void applyCamera(CanvasViewModel& canvas) const;
    void captureCamera(const CanvasViewModel& canvas);

signals:
    void isDrawerExpandedChanged();
    void isConfigExpandedChanged();
    void isConnectionsExpandedChanged();
    void isHowToUseExpandedChanged();
    void isTestPayloadExpandedChanged();
    void isVariablesExpandedChanged();
    void isExecutionDataExpandedChanged();
    void isAgentToolsExpandedChanged();

private:
    const QUuid m_workflowID;
    Preferences& m_preferences;
    bool m_drawer = false;
    bool m_config = true;
    bool m_connections = false;
    bool m_howToUse = false;
    bool m_testPayload = false;
    bool m_variables = false;
    bool m_executionData = false;
    bool m_agentTools = true;
    double m_scale = 1.0;
    double m_offsetX = 0;
    double m_offsetY = 0;
};
