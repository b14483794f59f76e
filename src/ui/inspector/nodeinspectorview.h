#pragma once

#include "ui/inspector/inspectorcontext.h"
#include "ui/inspector/inspectorpresenter.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class InspectorServices;
class InspectorStoreQueue;
class QVBoxLayout;
class WorkflowUIState;
class WorkflowViewModel;

// The editor's right-hand panel: what is selected on the canvas (one node,
// one connection, a note, the node of a called flow edited inline) or, with
// none of these, the flow's summary. It keeps the content it shows while the
// dispatch still lands on the same node, connection or inline edit; each
// content view follows its own models from then on and updates in place.
// Main thread only.
class NodeInspectorView final : public QWidget {
    Q_OBJECT
public:
    NodeInspectorView(WorkflowViewModel& model, WorkflowUIState& uiState, std::function<void(const QUuid&)> onOpenFlow,
                      InspectorServices& services, QWidget* parent = nullptr);
    ~NodeInspectorView() override;

    const InspectorTarget& target() const { return m_target; }
    InspectorTarget::Kind shownKind() const { return m_target.kind; }
    // The view of the current dispatch (the nested panel for an inline edit).
    QWidget* content() const { return m_content; }
    NodeInspectorView* nestedPanel() const;
    InspectorStoreQueue& storeQueue() const { return *m_storeQueue; }
    const QSet<QString>& expandedGroups() const { return m_expandedGroups; }
    WorkflowViewModel& model() const { return *m_context.model; }

    // Runs the dispatch again; replaces the content only when it lands
    // elsewhere.
    void redispatch();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* makeContent(const InspectorTarget& target);

    std::unique_ptr<InspectorStoreQueue> m_storeQueue;
    QSet<QString> m_expandedGroups;
    InspectorContext m_context;
    InspectorTarget m_target;
    QPointer<QWidget> m_content;
    QVBoxLayout* m_layout;
};
