#include "ui/inspector/connectioninspectorview.h"

#include "catalog/nodetyperegistry.h"
#include "model/workflow.h"
#include "ui/common/destructivecolors.h"
#include "ui/editor/workflowviewmodel.h"
#include "ui/inspector-kit/inspectorstyle.h"
#include "ui/inspector/inspectorpresenter.h"

#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using InspectorStyle::Tone;

namespace {

// A bordered button whose title is in the destructive red of the appearance.
class DestructiveButton final : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setBrush(InspectorStyle::primaryAt(isDown() ? 0.14 : 0.07, palette()));
        painter.setPen(QPen(InspectorStyle::primaryAt(0.12, palette()), 1));
        painter.drawRoundedRect(box, 6, 6);
        painter.setPen(DestructiveColor::red(palette()));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

QWidget* endpoint(const QString& title, QLabel*& name)
{
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new ToneLabel(title, Tone::Secondary, InspectorStyle::font(11, QFont::Medium)));
    name = new ToneLabel(QString(), Tone::Primary, InspectorStyle::font(13));
    name->setObjectName(QStringLiteral("endpointName"));
    name->setWordWrap(true);
    column->addWidget(name);
    return block;
}

}  // namespace

ConnectionInspectorView::ConnectionInspectorView(InspectorContext& context, const Connection& connection, QWidget* parent)
    : QWidget(parent), m_context(context), m_connection(connection)
{
    setObjectName(QStringLiteral("connectionInspector"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(makeSectionCaption(tr("Connection")));
    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 0, 16, 16);
    body->setSpacing(12);
    m_from = endpoint(tr("From"), m_fromName);
    m_to = endpoint(tr("To"), m_toName);
    body->addWidget(m_from);
    body->addWidget(m_to);
    m_delete = new DestructiveButton(tr("Delete Connection"));
    m_delete->setObjectName(QStringLiteral("deleteConnection"));
    m_delete->setFont(InspectorStyle::font(12, QFont::Medium));
    m_delete->setMinimumHeight(28);
    body->addWidget(m_delete);
    column->addLayout(body);
    column->addStretch(1);

    const QUuid id = connection.id;
    connect(m_delete, &QPushButton::clicked, this, [this, id] { m_context.model->removeConnection(id); });
    connect(&context.model->workflow(), &Workflow::nodesChanged, this, &ConnectionInspectorView::refresh);
    connect(&context.model->workflow().types(), &NodeTypeRegistry::definitionsChanged, this,
            &ConnectionInspectorView::refresh);
    refresh();
}

std::optional<QString> ConnectionInspectorView::fromName() const
{
    return m_from->isHidden() ? std::nullopt : std::optional<QString>(m_fromName->text());
}

std::optional<QString> ConnectionInspectorView::toName() const
{
    return m_to->isHidden() ? std::nullopt : std::optional<QString>(m_toName->text());
}

void ConnectionInspectorView::refresh()
{
    for (const auto& watch : std::as_const(m_nameWatches))
        disconnect(watch);
    m_nameWatches.clear();
    const Workflow& flow = m_context.model->workflow();
    const auto show = [&](QWidget* block, QLabel* label, const QUuid& nodeID) {
        const WorkflowNodePtr node = flow.node(nodeID);
        block->setVisible(node != nullptr);
        if (!node)
            return;
        label->setText(inspectorDisplayName(*node, flow.types()));
        m_nameWatches << connect(node.get(), &WorkflowNode::customNameChanged, this, &ConnectionInspectorView::refresh);
    };
    show(m_from, m_fromName, m_connection.sourceNodeID);
    show(m_to, m_toName, m_connection.targetNodeID);
}
