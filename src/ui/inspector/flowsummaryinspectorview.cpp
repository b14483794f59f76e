#include "ui/inspector/flowsummaryinspectorview.h"

#include "catalog/nodetyperegistry.h"
#include "model/workflow.h"
#include "platform/preferences.h"
#include "ui/common/iconmap.h"
#include "ui/common/sharedflowlist.h"
#include "ui/common/toggleswitch.h"
#include "ui/common/widgetrelease.h"
#include "ui/editor/workflowviewmodel.h"
#include "ui/inspector-kit/inspectorstyle.h"
#include "ui/inspector/inspectorpresenter.h"
#include "ui/inspector/inspectorservices.h"
#include "ui/inspector/inspectorstorequeue.h"
#include "ui/special-editors/specialwidgets.h"

#include <QHBoxLayout>
#include <QAbstractButton>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

using InspectorStyle::Tone;

namespace {

// A row of the USED BY list: the whole row reacts to clicks; it draws only
// its children (and a faint fill under the pointer).
class UsedByRow final : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;
    QSize sizeHint() const override { return layout()->sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (underMouse())
            QPainter(this).fillRect(rect(), InspectorStyle::primaryAt(0.04, palette()));
    }
};

QWidget* inset(QLayout* content, int margin = 16)
{
    auto* box = new QWidget;
    box->setLayout(content);
    content->setContentsMargins(margin, margin, margin, margin);
    return box;
}

ToneLabel* caption(const QString& text)
{
    QFont font = InspectorStyle::font(10, QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return new ToneLabel(text, Tone::Secondary, font);
}

QWidget* figureCell(const QString& title, ToneLabel*& value)
{
    auto* cell = new QWidget;
    cell->setObjectName(QStringLiteral("figure:") + title);
    auto* column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(caption(title));
    value = new ToneLabel(QString(), Tone::Primary, InspectorStyle::font(13, QFont::Medium));
    value->setWordWrap(true);
    column->addWidget(value);
    return cell;
}

QWidget* switchRow(const QString& title, ToneLabel*& explanation, ToggleSwitch*& toggle)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(new ToneLabel(title, Tone::Primary, InspectorStyle::font(13, QFont::Medium)));
    explanation = new ToneLabel(QString(), Tone::Secondary, InspectorStyle::font(11));
    explanation->setWordWrap(true);
    texts->addWidget(explanation);
    row->addLayout(texts, 1);
    toggle = new ToggleSwitch;
    toggle->setAccessibleName(title);
    row->addWidget(toggle, 0, Qt::AlignTop);
    return inset(row);
}

}  // namespace

FlowSummaryInspectorView::FlowSummaryInspectorView(InspectorContext& context, QWidget* parent)
    : QScrollArea(parent), m_context(context)
{
    setObjectName(QStringLiteral("flowSummary"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(new SymbolView(QStringLiteral("wind"), 18, Tone::Blue));
    // One line, shortened to the panel's width: a long name must not widen
    // the panel and push its switches out of sight.
    m_name = new ElidedText(Qt::ElideRight, InspectorStyle::font(14, QFont::DemiBold));
    m_name->setObjectName(QStringLiteral("flowName"));
    m_name->setColor([](const QPalette& palette) { return InspectorStyle::tone(Tone::Primary, palette); });
    header->addWidget(m_name, 1);
    header->setContentsMargins(16, 14, 16, 14);
    auto* headerBox = new QWidget;
    headerBox->setLayout(header);
    column->addWidget(headerBox);
    column->addWidget(new SectionDivider);

    auto* figures = new QVBoxLayout;
    figures->setSpacing(20);
    figures->addWidget(figureCell(tr("NODES"), m_nodes));
    figures->addWidget(figureCell(tr("CONNECTIONS"), m_connections));
    m_triggersCell = figureCell(tr("TRIGGERS"), m_triggers);
    figures->addWidget(m_triggersCell);
    column->addWidget(inset(figures));
    column->addWidget(new SectionDivider);

    ToneLabel* lockExplanation = nullptr;
    column->addWidget(switchRow(tr("Lock this flow"), lockExplanation, m_lock));
    lockExplanation->setText(tr("When this flow runs inside a Run Ferrowisp node, its nodes are view-only — others can "
                                "run it but can't edit its config through the preview. Its own builder still edits "
                                "normally."));
    column->addWidget(new SectionDivider);

    auto* usedBy = new QVBoxLayout;
    usedBy->setSpacing(10);
    usedBy->addWidget(caption(tr("USED BY")));
    m_usedByRows = new QVBoxLayout;
    m_usedByRows->setSpacing(10);
    usedBy->addLayout(m_usedByRows);
    m_usedByBlock = inset(usedBy);
    m_usedByBlock->setObjectName(QStringLiteral("usedBy"));
    column->addWidget(m_usedByBlock);
    m_usedByDivider = new SectionDivider;
    column->addWidget(m_usedByDivider);

    m_exposeBlock = new QWidget;
    auto* expose = new QVBoxLayout(m_exposeBlock);
    expose->setContentsMargins(0, 0, 0, 0);
    expose->setSpacing(0);
    expose->addWidget(switchRow(tr("Expose to AI agents"), m_exposeExplanation, m_expose));
    expose->addWidget(new SectionDivider);
    column->addWidget(m_exposeBlock);

    auto* hint = new ToneLabel(tr("Select a node to edit its configuration, or drag from a port to create connections."),
                               Tone::Secondary, InspectorStyle::font(12));
    hint->setWordWrap(true);
    auto* hintBox = new QVBoxLayout;
    hintBox->addWidget(hint);
    column->addWidget(inset(hintBox));
    column->addStretch(1);
    setWidget(content);

    connect(m_lock, &QAbstractButton::clicked, this, [this](bool on) { flip(true, on); });
    connect(m_expose, &QAbstractButton::clicked, this, [this](bool on) { flip(false, on); });
    Workflow& flow = context.model->workflow();
    for (auto signal : {&Workflow::nameChanged, &Workflow::nodesChanged, &Workflow::connectionsChanged,
                        &Workflow::isLockedChanged, &Workflow::allowAgentRunsChanged})
        connect(&flow, signal, this, &FlowSummaryInspectorView::refresh);
    // The entry nodes' names and the destructive warning follow each node's
    // name and configuration too.
    connect(&flow, &Workflow::nodesChanged, this, &FlowSummaryInspectorView::watchNodes);
    watchNodes();
    // Entry nodes and the destructive warning depend on the catalogue.
    connect(&flow.types(), &NodeTypeRegistry::definitionsChanged, this, &FlowSummaryInspectorView::refresh);
    connect(&context.services->preferences(), &Preferences::changed, this, [this](const QString& key) {
        if (key == PreferenceKeys::mcpAgentRunsEnabled)
            refresh();
    });
    refresh();
    rebuildUsedBy();

    const QUuid flowID = flow.id();
    context.services->flowList().readFromNow(this, [this, flowID](const SharedFlowList::Answer& library) {
        // A failed read shows no USED BY block, as an empty library would.
        applyLibrary(flowID, library ? **library : QList<WorkflowSnapshot>{});
    });
}

void FlowSummaryInspectorView::applyLibrary(const QUuid& flowID, const QList<WorkflowSnapshot>& library)
{
    if (flowID != m_context.model->workflow().id())
        return;
    m_library = library;
    m_loaded = true;
    rebuildUsedBy();
}

void FlowSummaryInspectorView::watchNodes()
{
    for (const auto& watch : std::as_const(m_nodeWatches))
        disconnect(watch);
    m_nodeWatches.clear();
    for (const WorkflowNodePtr& node : m_context.model->workflow().nodes()) {
        m_nodeWatches << connect(node.get(), &WorkflowNode::configChanged, this, &FlowSummaryInspectorView::refresh);
        m_nodeWatches << connect(node.get(), &WorkflowNode::customNameChanged, this, &FlowSummaryInspectorView::refresh);
    }
}

void FlowSummaryInspectorView::refresh()
{
    const Workflow& flow = m_context.model->workflow();
    m_name->setText(flow.name());
    m_nodes->setText(QString::number(flow.nodes().size()));
    m_connections->setText(QString::number(flow.connections().size()));
    const bool hasEntries = !flow.entryNodes().isEmpty();
    m_triggersCell->setVisible(hasEntries);
    m_triggers->setText(hasEntries ? entryNodeNames(flow) : QString());
    {
        const QSignalBlocker blocker(m_lock);
        m_lock->setChecked(flow.isLocked());
    }
    const bool mcp = m_context.services->preferences().value(PreferenceKeys::mcpAgentRunsEnabled, false).toBool();
    m_exposeBlock->setVisible(mcp);
    if (mcp) {
        const QSignalBlocker blocker(m_expose);
        m_expose->setChecked(flow.allowAgentRuns());
        m_exposeExplanation->setText(exposeExplanation(flow.hasDestructiveNodes()));
    }
}

void FlowSummaryInspectorView::rebuildUsedBy()
{
    m_usedBy = usedByFlows(m_library, m_context.model->workflow().id());
    releaseLayoutWidgets(m_usedByRows);
    for (const WorkflowSnapshot& caller : std::as_const(m_usedBy)) {
        auto* row = new UsedByRow;
        row->setObjectName(caller.id.toString(QUuid::WithoutBraces));
        row->setCursor(Qt::PointingHandCursor);
        // A button's own policy would keep the row as wide as the whole name.
        row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        row->setToolTip(tr("Open %1").arg(caller.name));
        row->setAccessibleName(caller.name);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        line->addWidget(new SymbolView(QStringLiteral("arrow.up.forward.square"), 12, Tone::Secondary));
        auto* name = new ElidedText(Qt::ElideRight, InspectorStyle::font(13, QFont::Medium));
        name->setColor([](const QPalette& palette) { return InspectorStyle::tone(Tone::Primary, palette); });
        name->setText(caller.name);
        line->addWidget(name, 1);
        for (QWidget* child : row->findChildren<QWidget*>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        const QUuid id = caller.id;
        connect(row, &QAbstractButton::clicked, this, [this, id] {
            if (m_context.onOpenFlow)
                m_context.onOpenFlow(id);
        });
        m_usedByRows->addWidget(row);
    }
    m_usedByBlock->setVisible(!m_usedBy.isEmpty());
    m_usedByDivider->setVisible(!m_usedBy.isEmpty());
}

void FlowSummaryInspectorView::flip(bool locked, bool on)
{
    Workflow& flow = m_context.model->workflow();
    // The live flag first (the switch, the canvas and the auto-save follow
    // it); then the one column, queued behind earlier flips.
    if (locked)
        flow.setLocked(on);
    else
        flow.setAllowAgentRuns(on);
    flow.touch();
    m_context.storeQueue->writeFlag(locked ? InspectorStoreQueue::Flag::Locked : InspectorStoreQueue::Flag::AllowAgentRuns,
                                   flow.id(), on, *m_context.model);
}

QAbstractButton* FlowSummaryInspectorView::usedByRow(const QUuid& flowID) const
{
    return widget()->findChild<QAbstractButton*>(flowID.toString(QUuid::WithoutBraces));
}

QString FlowSummaryInspectorView::figure(const QString& caption) const
{
    if (caption == QLatin1String("TRIGGERS"))
        return m_triggersCell->isHidden() ? QString() : m_triggers->text();
    return caption == QLatin1String("NODES") ? m_nodes->text() : m_connections->text();
}

bool FlowSummaryInspectorView::showsExposeRow() const
{
    return !m_exposeBlock->isHidden();
}

QString FlowSummaryInspectorView::exposeExplanationText() const
{
    return m_exposeExplanation->text();
}
