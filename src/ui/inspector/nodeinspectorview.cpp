#include "ui/inspector/nodeinspectorview.h"

#include "model/workflow.h"
#include "ui/editor/workflowviewmodel.h"
#include "ui/inspector-kit/inspectorstyle.h"
#include "ui/inspector/connectioninspectorview.h"
#include "ui/inspector/flowsummaryinspectorview.h"
#include "ui/inspector/inspectorservices.h"
#include "ui/inspector/inspectorstorequeue.h"
#include "ui/inspector/nodepanel.h"
#include "ui/inspector/noteinspectorview.h"

#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// A vertical scroll view around `content`, as wide as the panel.
QScrollArea* scrolled(QWidget* content, Qt::ScrollBarPolicy bars)
{
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(bars);
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    scroll->setWidget(content);
    return scroll;
}

}  // namespace

NodeInspectorView::NodeInspectorView(WorkflowViewModel& model, WorkflowUIState& uiState,
                                     std::function<void(const QUuid&)> onOpenFlow, InspectorServices& services,
                                     QWidget* parent)
    : QWidget(parent),
      m_storeQueue(std::make_unique<InspectorStoreQueue>(services.database(), model.clock(), services.flowWrites())),
      m_context{model, uiState, services, *m_storeQueue, m_expandedGroups, std::move(onOpenFlow)}
{
    setObjectName(QStringLiteral("nodeInspector"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    for (auto signal : {&FlowSelection::nodeIDsChanged, &FlowSelection::connectionIDsChanged})
        connect(&model.selection(), signal, this, &NodeInspectorView::redispatch);
    for (auto signal : {&WorkflowViewModel::sharedFlowEditTargetChanged, &WorkflowViewModel::sharedFlowEditVMChanged})
        connect(&model, signal, this, &NodeInspectorView::redispatch);
    connect(&model.workflow(), &Workflow::nodesChanged, this, &NodeInspectorView::redispatch);
    connect(&model.workflow(), &Workflow::connectionsChanged, this, &NodeInspectorView::redispatch);
    // A called flow's model goes when its inline edit ends, before the
    // parent panel replaces this nested one: the views over it go with it,
    // those replaced and waiting for their deferred deletion too (a library
    // load they asked for may land before that deletion).
    connect(&model, &QObject::destroyed, this, [this] {
        qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
        m_target = {};
    });
    m_target.kind = InspectorTarget::Kind::Summary;
    m_content = makeContent(m_target);
    m_layout->addWidget(m_content);
    redispatch();
}

NodeInspectorView::~NodeInspectorView()
{
    // The content views (also those waiting for their deferred deletion)
    // use the context and the queue: they go first.
    qDeleteAll(findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
}

NodeInspectorView* NodeInspectorView::nestedPanel() const
{
    return m_target.kind == InspectorTarget::Kind::Nested ? qobject_cast<NodeInspectorView*>(m_content.data()) : nullptr;
}

void NodeInspectorView::redispatch()
{
    InspectorTarget target = dispatchInspector(*m_context.model);
    if (target.sameContent(m_target)) {
        m_target = target;
        return;
    }
    m_target = target;
    // The old content may be the sender of what led here (the Delete
    // Connection button): it goes once its signal has returned.
    if (m_content) {
        m_layout->removeWidget(m_content);
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = makeContent(target);
    m_layout->addWidget(m_content);
    // A layout shows a widget added to a visible parent only on the next
    // turn of the event loop; the panel shows its new content at once.
    if (isVisible())
        m_content->show();
}

QWidget* NodeInspectorView::makeContent(const InspectorTarget& target)
{
    switch (target.kind) {
    case InspectorTarget::Kind::Nested:
        return new NodeInspectorView(*target.nested, *m_context.uiState, {}, *m_context.services);
    case InspectorTarget::Kind::Node:
        return new NodePanel(m_context, target.node);
    case InspectorTarget::Kind::Note:
        return scrolled(new NoteInspectorView(m_context, target.node), Qt::ScrollBarAsNeeded);
    case InspectorTarget::Kind::Connection:
        return scrolled(new ConnectionInspectorView(m_context, *target.connection), Qt::ScrollBarAsNeeded);
    case InspectorTarget::Kind::Summary:
        return new FlowSummaryInspectorView(m_context);
    }
    return new QWidget;
}

void NodeInspectorView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), InspectorStyle::background(palette()));
}
