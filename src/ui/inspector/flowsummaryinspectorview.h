#pragma once

#include "model/workflowsnapshot.h"
#include "ui/inspector/inspectorcontext.h"

#include <QList>
#include <QMetaObject>
#include <QScrollArea>

class ElidedText;
class QAbstractButton;
class QVBoxLayout;
class ToggleSwitch;
class ToneLabel;

// The flow as a whole, shown when no single node or connection is selected:
// its name and figures, its triggers, the saved flows that call it (each
// opens that flow), and the lock and expose-to-agents switches. Everything
// but the list of calling flows is read live; that list comes from one
// library load per appearance, on the panel's store queue, applied only while
// this view still shows the same flow.
class FlowSummaryInspectorView final : public QScrollArea {
    Q_OBJECT
public:
    explicit FlowSummaryInspectorView(InspectorContext& context, QWidget* parent = nullptr);

    // The loaded library's calling flows, in the order shown.
    const QList<WorkflowSnapshot>& usedBy() const { return m_usedBy; }
    bool libraryLoaded() const { return m_loaded; }
    QAbstractButton* usedByRow(const QUuid& flowID) const;
    ToggleSwitch* lockSwitch() const { return m_lock; }
    ToggleSwitch* exposeSwitch() const { return m_expose; }
    QString figure(const QString& caption) const;
    bool showsExposeRow() const;
    QString exposeExplanationText() const;

    // Applies a loaded library (the load's hand-back; tests call it too).
    void applyLibrary(const QUuid& flowID, const QList<WorkflowSnapshot>& library);

private:
    void refresh();
    void watchNodes();
    void rebuildUsedBy();
    void flip(bool locked, bool on);

    InspectorContext& m_context;
    QList<WorkflowSnapshot> m_library;
    QList<WorkflowSnapshot> m_usedBy;
    bool m_loaded = false;
    ElidedText* m_name;
    QWidget* m_triggersCell;
    ToneLabel* m_nodes;
    ToneLabel* m_connections;
    ToneLabel* m_triggers;
    ToggleSwitch* m_lock;
    QWidget* m_usedByBlock;
    QVBoxLayout* m_usedByRows;
    QWidget* m_usedByDivider;
    QWidget* m_exposeBlock;
    ToggleSwitch* m_expose;
    ToneLabel* m_exposeExplanation;
    QList<QMetaObject::Connection> m_nodeWatches;
};
