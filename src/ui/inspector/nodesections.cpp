#include "ui/inspector/nodesections.h"

#include "ai/aiprovidermanager.h"
#include "catalog/nodetyperegistry.h"
#include "engine/nodeexecutionrecord.h"
#include "model/workflow.h"
#include "platform/preferences.h"
#include "ui/common/boxlayouts.h"
#include "ui/common/clipboardwriter.h"
#include "ui/common/copytoastmanager.h"
#include "ui/common/iconmap.h"
#include "ui/common/toggleswitch.h"
#include "ui/common/widgetrelease.h"
#include "ui/editor/confirmationpresenter.h"
#include "ui/editor/workflowuistate.h"
#include "ui/editor/workflowviewmodel.h"
#include "ui/inspector-kit/fieldframe.h"
#include "ui/inspector-kit/foldingbody.h"
#include "ui/inspector-kit/fieldstyle.h"
#include "ui/inspector-kit/inspectorstyle.h"
#include "ui/inspector-kit/sectionheader.h"
#include "ui/inspector/fieldslots.h"
#include "ui/inspector/inspectorservices.h"
#include "ui/inspector/inspectorstorequeue.h"
#include "ui/special-editors/specialwidgets.h"
#include "ui/special-editors/testinputviews.h"
#include "ui/special-editors/variableslegendview.h"
#include "ui/special-editors/webhookusagecontent.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <utility>

using InspectorStyle::Tone;

namespace {

// A line of the primary colour at 6 %: row and column dividers of a table.
class HairLine final : public QWidget {
public:
    explicit HairLine(Qt::Orientation orientation)
    {
        if (orientation == Qt::Horizontal)
            setFixedHeight(1);
        else
            setFixedWidth(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), InspectorStyle::primaryAt(0.06, palette()));
    }
};

// A row whose background is the primary colour at 2 % while `on` says so.
class ToolRow final : public QWidget {
public:
    explicit ToolRow(std::function<bool()> on) : m_on(std::move(on)) { }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_on())
            QPainter(this).fillRect(rect(), InspectorStyle::primaryAt(0.02, palette()));
    }

private:
    std::function<bool()> m_on;
};

bool preferenceOn(const InspectorContext& context, const QString& key)
{
    return context.services->preferences().value(key, false).toBool();
}

}  // namespace

// --- section base ---

NodeSectionView::NodeSectionView(NodeSection section, InspectorContext& context, WorkflowNodePtr node, QWidget* parent)
    : QWidget(parent), m_section(section), m_context(context), m_node(std::move(node))
{
}

InspectorSectionHeader* NodeSectionView::makeHeader(const QString& symbol, const QString& title,
                                                    bool (WorkflowUIState::*get)() const,
                                                    void (WorkflowUIState::*set)(bool))
{
    auto* header = new InspectorSectionHeader(symbol, title);
    WorkflowUIState& state = *m_context.uiState;
    header->setExpanded((state.*get)());
    // The flag flips at once; the section follows it on the flag's signal.
    connect(header, &QAbstractButton::clicked, this, [&state, get, set] { (state.*set)(!(state.*get)()); });
    return header;
}

// --- the sequence ---

NodeSectionsView::NodeSectionsView(InspectorContext& context, WorkflowNodePtr node, QWidget* parent)
    : QWidget(parent), m_context(context), m_node(std::move(node))
{
    setObjectName(QStringLiteral("nodeSections"));
    m_layout = columnLayout(this, {0, 0, 0, 0}, 0);
    m_layout->addStretch(1);

    WorkflowViewModel& model = *context.model;
    Workflow& flow = model.workflow();
    WorkflowUIState& state = *context.uiState;
    const auto again = [this] { refresh(); };
    connect(m_node.get(), &WorkflowNode::configChanged, this, again);
    for (auto signal : {&Workflow::nodesChanged, &Workflow::connectionsChanged, &Workflow::allowAgentRunsChanged,
                        &Workflow::resultNodeIDChanged})
        connect(&flow, signal, this, again);
    for (auto signal : {&RunHistoryPager::runsChanged, &RunHistoryPager::selectedRunIDChanged,
                        &RunHistoryPager::lastRunChanged, &RunHistoryPager::liveRunIDChanged})
        connect(&model.history(), signal, this, again);
    connect(&model.session(), &RunSession::isRunningChanged, this, again);
    for (auto signal : {&WorkflowUIState::isConfigExpandedChanged, &WorkflowUIState::isAgentToolsExpandedChanged,
                        &WorkflowUIState::isTestPayloadExpandedChanged, &WorkflowUIState::isVariablesExpandedChanged,
                        &WorkflowUIState::isConnectionsExpandedChanged, &WorkflowUIState::isExecutionDataExpandedChanged,
                        &WorkflowUIState::isHowToUseExpandedChanged})
        connect(&state, signal, this, again);
    connect(&context.services->preferences(), &Preferences::changed, this, [this](const QString& key) {
        if (key == PreferenceKeys::mcpAgentRunsEnabled || key == PreferenceKeys::agentRunScriptAcknowledged)
            refresh();
    });
    if (AIProviderManager* providers = context.services->providers())
        connect(providers, &AIProviderManager::changed, this, again);
    connect(&flow.types(), &NodeTypeRegistry::definitionsChanged, this, &NodeSectionsView::rebuild);
    rebuild();
}

NodeSectionView* NodeSectionsView::sectionView(NodeSection section) const
{
    return m_views.value(int(section));
}

SectionInputs NodeSectionsView::inputs() const
{
    SectionInputs in;
    const Workflow& flow = m_context.model->workflow();
    in.typeID = m_node->typeID();
    in.definition = flow.types().definition(in.typeID);
    in.dependencyMissing = m_dependencyMissing;
    in.hasImagePrivacyRow = in.typeID == QLatin1String("ai.prompt")
        && imagePrivacyRow(m_node->config(), m_context.services->providers()).has_value();
    in.hasVariables = !m_variables.isEmpty();
    in.hasExecutionRecord = viewedRunRecord(*m_context.model, m_node->id()).has_value();
    in.mcpEnabled = preferenceOn(m_context, PreferenceKeys::mcpAgentRunsEnabled);
    in.allowAgentRuns = flow.allowAgentRuns();
    return in;
}

void NodeSectionsView::rebuild()
{
    const auto definition = m_context.model->workflow().types().definition(m_node->typeID());
    // A PATH lookup, no child process: cheap enough for each build.
    m_dependencyMissing = definition && definition->systemDependency && !definition->systemDependency->isInstalled();
    // A new catalogue can change every section's shape: start afresh. The
    // old sections leave the containers before any is released (hiding one
    // under the pointer can run a refresh at once).
    const QHash<int, NodeSectionView*> views = std::exchange(m_views, {});
    const QHash<int, QWidget*> dividers = std::exchange(m_dividers, {});
    m_sequence.clear();
    refresh();
    for (NodeSectionView* view : views)
        releaseWidget(view);
    for (QWidget* divider : dividers)
        releaseWidget(divider);
}

void NodeSectionsView::refresh()
{
    m_variables = fieldVariables(*m_context.model, m_node->id());
    const SectionInputs in = inputs();
    const QList<SectionEntry> sequence = nodeSectionSequence(in);
    QList<QWidget*> going;
    if (sequence != m_sequence) {
        QSet<int> wanted;
        for (const SectionEntry& entry : sequence)
            wanted.insert(int(entry.section));
        for (auto it = m_views.begin(); it != m_views.end();) {
            if (wanted.contains(it.key())) {
                ++it;
                continue;
            }
            going << it.value() << m_dividers.take(it.key());
            it = m_views.erase(it);
        }
        // Re-place in the fixed order; kept views keep their state.
        for (const SectionEntry& entry : sequence) {
            const int key = int(entry.section);
            if (!m_views.contains(key)) {
                m_views.insert(key, makeSection(entry.section, in.definition));
                auto* divider = new SectionDivider;
                m_dividers.insert(key, divider);
            }
        }
        // Only the layout's items go (the widgets stay, to be placed again).
        while (QLayoutItem* item = m_layout->takeAt(0))
            delete item;
        for (const SectionEntry& entry : sequence) {
            m_layout->addWidget(m_views.value(int(entry.section)));
            QWidget* divider = m_dividers.value(int(entry.section));
            m_layout->addWidget(divider);
            divider->setVisible(entry.divider);
        }
        m_layout->addStretch(1);
        m_sequence = sequence;
    }
    for (const SectionEntry& entry : std::as_const(m_sequence))
        m_views.value(int(entry.section))->refresh(m_variables);
    // A refresh may run inside an event Qt is still delivering to a section
    // that goes or to its neighbours (a click in it, the pointer leaving
    // it): those go from view now, from memory on the next turn, and only
    // once the sections kept are in place.
    for (QWidget* widget : std::as_const(going))
        releaseWidget(widget);
}

NodeSectionView* NodeSectionsView::makeSection(NodeSection section, const std::optional<NodeTypeDefinition>& definition)
{
    switch (section) {
    case NodeSection::MissingDependency:
        return new DependencyWarningView(m_context, m_node, *definition->systemDependency);
    case NodeSection::Configuration:
        return new ConfigurationSectionView(m_context, m_node, *definition);
    case NodeSection::ImagePrivacy:
        return new ImagePrivacySectionView(m_context, m_node);
    case NodeSection::AgentTools:
        return new AgentToolsSectionView(m_context, m_node);
    case NodeSection::Connections:
        return new ConnectionsSectionView(m_context, m_node, *definition);
    case NodeSection::ExecutionData:
        return new ExecutionDataSectionView(m_context, m_node);
    case NodeSection::ReturnToAgent:
        return new ReturnToAgentSectionView(m_context, m_node);
    case NodeSection::Variables:
        return new VariablesSectionView(m_context, m_node);
    case NodeSection::TestInput:
        return new TestInputSectionView(m_context, m_node);
    case NodeSection::HowToUse:
        return new HowToUseSectionView(m_context, m_node);
    }
    return nullptr;
}

// --- configuration ---

ConfigurationSectionView::ConfigurationSectionView(InspectorContext& context, WorkflowNodePtr node,
                                                   const NodeTypeDefinition& definition, QWidget* parent)
    : NodeSectionView(NodeSection::Configuration, context, std::move(node), parent),
      m_layout(configurationLayout(definition))
{
    setObjectName(QStringLiteral("configurationSection"));
    auto* outer = columnLayout(this, {0, 0, 0, 0}, 0);
    m_header = makeHeader(QStringLiteral("slider.horizontal.3"), tr("Configuration"), &WorkflowUIState::isConfigExpanded,
                          &WorkflowUIState::setConfigExpanded);
    outer->addWidget(m_header);
}

void ConfigurationSectionView::build()
{
    m_body = new QWidget;
    m_body->setObjectName(QStringLiteral("configurationBody"));
    auto* body = columnLayout(m_body, {0, 0, 0, 0}, 0);
    layout()->addWidget(m_body);
    if (m_layout.conditionEditor) {
        ConditionEditorContext condition{m_node, m_context.model.get(), m_context.services.get(), m_variables};
        m_condition = m_context.services->conditionEditor()(condition).release();
        auto* inset = new QWidget;
        columnLayout(inset, {16, 0, 16, 12}, 0)->addWidget(m_condition);
        body->addWidget(inset);
        return;
    }
    if (!m_layout.ungrouped.isEmpty()) {
        auto* block = new QWidget;
        block->setObjectName(QStringLiteral("ungroupedFields"));
        auto* rows = columnLayout(block, {16, 0, 16, m_layout.ungroupedBottomPadding()}, 12);
        for (const ConfigFieldSchema& field : m_layout.ungrouped) {
            FieldRow* row = makeRow(field);
            m_ungroupedRows.append(row);
            rows->addWidget(row);
        }
        body->addWidget(block);
    }
    for (const auto& [name, fields] : m_layout.groups) {
        Group group;
        group.name = name;
        group.fields = fields;
        group.header = new InspectorGroupHeader(name);
        const QString groupName = name;
        connect(group.header, &QAbstractButton::clicked, this, [this, groupName] {
            // The open groups are the panel's: a group opened here stays
            // open for its other nodes with a group of that name.
            if (!m_context.expandedGroups->remove(groupName))
                m_context.expandedGroups->insert(groupName);
            refresh(m_variables);
        });
        body->addWidget(group.header);
        group.block = new QWidget;
        columnLayout(group.block, {16, 0, 16, 12}, 12);
        body->addWidget(group.block);
        m_groups.append(group);
    }
}

FieldRow* ConfigurationSectionView::makeRow(const ConfigFieldSchema& field)
{
    FieldContext context{field, m_node, m_context.model.get(), m_context.services.get(), m_variables};
    return m_context.services->fieldRows()(context).release();
}

void ConfigurationSectionView::showRows(const QList<ConfigFieldSchema>& fields, const QList<FieldRow*>& rows,
                                        bool variablesChanged)
{
    const AnyCodable::Map& config = m_node->config();
    for (qsizetype i = 0; i < rows.size(); ++i) {
        FieldRow* row = rows[i];
        if (variablesChanged)
            row->setVariables(m_variables);
        // A hidden row takes neither space nor spacing; it keeps its widget
        // for when its rule shows it again.
        const bool visible = isFieldVisible(fields[i], config);
        if (visible)
            row->refresh();
        if (row->isHidden() == visible)
            row->setVisible(visible);
    }
}

void ConfigurationSectionView::refresh(const QList<PayloadVariable>& variables)
{
    const bool expanded = m_context.uiState->isConfigExpanded();
    m_header->setExpanded(expanded);
    const bool variablesChanged = variables != m_variables;
    m_variables = variables;
    if (!expanded) {
        // A folded section builds no content. Its header's click folds it:
        // the body goes on the next turn.
        releaseWidget(m_body);
        m_body = nullptr;
        m_ungroupedRows.clear();
        m_groups.clear();
        m_condition = nullptr;
        return;
    }
    if (!m_body) {
        build();
    } else if (m_condition) {
        if (variablesChanged)
            m_condition->setVariables(variables);
        m_condition->refresh();
    }
    showRows(m_layout.ungrouped, m_ungroupedRows, variablesChanged);
    for (Group& group : m_groups) {
        const bool open = m_context.expandedGroups->contains(group.name);
        group.header->setOpen(open);
        group.block->setVisible(open);
        if (!open)
            continue;
        if (group.rows.isEmpty()) {
            for (const ConfigFieldSchema& field : std::as_const(group.fields)) {
                FieldRow* row = makeRow(field);
                group.rows.append(row);
                group.block->layout()->addWidget(row);
            }
        }
        showRows(group.fields, group.rows, variablesChanged);
    }
}

QStringList ConfigurationSectionView::shownFieldIDs() const
{
    QStringList ids;
    if (!m_body)
        return ids;
    for (FieldRow* row : m_ungroupedRows)
        if (!row->isHidden())
            ids << row->context().schema.id;
    for (const Group& group : m_groups) {
        if (group.block->isHidden())
            continue;
        for (FieldRow* row : group.rows)
            if (!row->isHidden())
                ids << row->context().schema.id;
    }
    return ids;
}

FieldRow* ConfigurationSectionView::row(const QString& fieldID) const
{
    for (FieldRow* row : m_ungroupedRows)
        if (row->context().schema.id == fieldID)
            return row;
    for (const Group& group : m_groups)
        for (FieldRow* row : group.rows)
            if (row->context().schema.id == fieldID)
                return row;
    return nullptr;
}

InspectorGroupHeader* ConfigurationSectionView::groupHeader(const QString& name) const
{
    for (const Group& group : m_groups)
        if (group.name == name)
            return group.header;
    return nullptr;
}

// --- agent tools ---

const QString AgentToolsSectionView::consentMessage = QStringLiteral(
    "Allowing run_script lets the AI agent execute shell commands on your computer. "
    "Grant only when you trust this workflow's data sources.");

AgentToolsSectionView::AgentToolsSectionView(InspectorContext& context, WorkflowNodePtr node, QWidget* parent)
    : NodeSectionView(NodeSection::AgentTools, context, std::move(node), parent)
{
    setObjectName(QStringLiteral("agentToolsSection"));
    auto* outer = columnLayout(this, {0, 0, 0, 0}, 0);
    m_header = makeHeader(QStringLiteral("wrench.and.screwdriver"), tr("Tools"), &WorkflowUIState::isAgentToolsExpanded,
                          &WorkflowUIState::setAgentToolsExpanded);
    outer->addWidget(m_header);
    auto* inset = new QWidget;
    auto* insetLayout = columnLayout(inset, {16, 0, 16, 12}, 0);
    auto* list = new RoundedPanel(SpecialStyle::fieldFill(), SpecialStyle::fieldOutline(), 8);
    auto* rows = columnLayout(list, {0, 0, 0, 0}, 1);
    for (const AgentToolInfo& tool : agentTools()) {
        const WorkflowNodePtr shownNode = m_node;
        const QString toolKey = tool.configKey;
        auto* row = new ToolRow([shownNode, toolKey] { return isAgentToolOn(shownNode->config(), toolKey); });
        row->setObjectName(tool.configKey);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(10, 7, 10, 7);
        line->setSpacing(10);
        const QString key = tool.configKey;
        const WorkflowNodePtr shown = m_node;
        auto* icon = new SymbolView(tool.icon, 12, [shown, key](const QPalette& p) {
            return InspectorStyle::tone(isAgentToolOn(shown->config(), key) ? Tone::Primary : Tone::Secondary, p);
        });
        icon->setBoxSize(QSize(20, 16));
        line->addWidget(icon);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        auto* name = new ToneLabel(QCoreApplication::translate("NodeInspector", tool.name.toUtf8().constData()), Tone::Primary, InspectorStyle::font(12, QFont::Medium));
        name->setObjectName(QStringLiteral("toolName"));
        texts->addWidget(name);
        auto* description = new ToneLabel(QCoreApplication::translate("NodeInspector", tool.description.toUtf8().constData()), Tone::Tertiary, InspectorStyle::font(10));
        description->setWordWrap(true);
        texts->addWidget(description);
        line->addLayout(texts, 1);
        auto* toggle = new ToggleSwitch(ToggleSwitch::Size::Mini);
        toggle->setAccessibleName(tool.name);
        line->addWidget(toggle);
        connect(toggle, &QAbstractButton::clicked, this, [this, key](bool on) { flip(key, on); });
        m_switches.insert(key, toggle);
        m_rows.insert(key, row);
        rows->addWidget(row);
    }
    insetLayout->addWidget(list);
    m_list = inset;
    outer->addWidget(m_list);
}

void AgentToolsSectionView::refresh(const QList<PayloadVariable>&)
{
    const bool expanded = m_context.uiState->isAgentToolsExpanded();
    m_header->setExpanded(expanded);
    const AnyCodable::Map& config = m_node->config();
    m_header->setSubtitle(agentToolCountText(config));
    m_list->setVisible(expanded);
    for (const AgentToolInfo& tool : agentTools()) {
        const bool on = isAgentToolOn(config, tool.configKey);
        ToggleSwitch* toggle = m_switches.value(tool.configKey);
        const QSignalBlocker blocker(toggle);
        toggle->setChecked(on);
        QWidget* row = m_rows.value(tool.configKey);
        if (auto* name = row->findChild<ToneLabel*>(QStringLiteral("toolName")))
            name->setTone(on ? Tone::Primary : Tone::Secondary);
        row->update();
    }
}

void AgentToolsSectionView::flip(const QString& configKey, bool on)
{
    WorkflowViewModel& model = *m_context.model;
    Preferences& preferences = m_context.services->preferences();
    if (on && configKey == kRunScriptToolKey && !preferences.value(PreferenceKeys::agentRunScriptAcknowledged, false).toBool()) {
        ConfirmationPresenter* confirmations = model.confirmations();
        ConfirmationPresenter::Request request{consentTitle, consentMessage, tr("Allow"), tr("Cancel"),
                                               QStringLiteral("exclamationmark.triangle.fill"), QString()};
        if (!confirmations || !confirmations->confirm(request)) {
            // Declined: nothing is written and the switch shows the stored
            // state again.
            refresh({});
            return;
        }
        preferences.setValue(PreferenceKeys::agentRunScriptAcknowledged, true);
    }
    model.updateNodeConfig(m_node->id(), configKey, AnyCodable(on));
}

// --- connections ---

ConnectionsSectionView::ConnectionsSectionView(InspectorContext& context, WorkflowNodePtr node,
                                               const NodeTypeDefinition& definition, QWidget* parent)
    : NodeSectionView(NodeSection::Connections, context, std::move(node), parent), m_definition(definition)
{
    setObjectName(QStringLiteral("connectionsSection"));
    auto* outer = columnLayout(this, {0, 0, 0, 0}, 0);
    m_header = makeHeader(QStringLiteral("point.3.connected.trianglepath.dotted"), tr("Connections"),
                          &WorkflowUIState::isConnectionsExpanded, &WorkflowUIState::setConnectionsExpanded);
    outer->addWidget(m_header);
    m_body = new QWidget;
    columnLayout(m_body, {16, 0, 16, 12}, 8);
    outer->addWidget(m_body);
}

void ConnectionsSectionView::refresh(const QList<PayloadVariable>&)
{
    const Workflow& flow = m_context.model->workflow();
    const QList<PortRow> rows = portRows(m_definition, *m_node, flow);
    const bool expanded = m_context.uiState->isConnectionsExpanded();
    m_header->setExpanded(expanded);
    m_header->setSubtitle(connectedCountText(rows));
    m_body->setVisible(expanded);
    for (const auto& watch : std::as_const(m_nameWatches))
        disconnect(watch);
    m_nameWatches.clear();
    QLayout* layout = m_body->layout();
    releaseLayoutWidgets(layout);
    if (!expanded)
        return;
    for (const PortRow& row : rows) {
        auto* line = new QWidget;
        line->setObjectName(row.port.id);
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(0, 4, 0, 4);
        h->setSpacing(8);
        const QColor color = portColor(row.port);
        const bool inlet = row.port.direction == PortDirection::Inlet;
        h->addWidget(new SymbolView(inlet ? QStringLiteral("arrow.right.circle.fill") : QStringLiteral("arrow.left.circle.fill"),
                                    11, [color](const QPalette&) { return color; }));
        auto* label = new ToneLabel(row.port.label, Tone::Primary, InspectorStyle::font(12, QFont::Medium));
        label->setWordWrap(true);
        h->addWidget(label, 1);
        ToneLabel* status = row.connected
            ? new ToneLabel(inspectorDisplayName(*row.connected, flow.types()), Tone::Blue, InspectorStyle::font(11))
            : new ToneLabel(tr("Not connected"), Tone::Tertiary, InspectorStyle::font(11));
        status->setObjectName(QStringLiteral("portStatus"));
        status->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        status->setWordWrap(true);
        h->addWidget(status);
        layout->addWidget(line);
        if (row.connected)
            m_nameWatches << connect(row.connected.get(), &WorkflowNode::customNameChanged, this,
                                     [this] { refresh({}); });
    }
}

// --- execution data ---

namespace {

QWidget* payloadTable(const PayloadTableModel& table)
{
    auto* block = new QWidget;
    block->setObjectName(QStringLiteral("payloadTable:") + table.title);
    auto* layout = columnLayout(block, {0, 0, 0, 0}, 0);
    auto* title = new ToneLabel(table.title, Tone::Secondary, InspectorStyle::font(10, QFont::DemiBold));
    title->setContentsMargins(0, 0, 0, 4);
    layout->addWidget(title);
    auto* box = new RoundedPanel(SpecialStyle::fieldFill(),
                                 [](const QPalette& palette) { return InspectorStyle::primaryAt(0.08, palette); }, 6);
    auto* rows = columnLayout(box, {0, 0, 0, 0}, 0);
    for (qsizetype i = 0; i < table.entries.size(); ++i) {
        const auto& [key, value] = table.entries[i];
        auto* row = new QWidget;
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(0);
        auto* keyLabel = new ToneLabel(key, Tone::Blue, InspectorStyle::font(11, QFont::Medium, true));
        keyLabel->setObjectName(QStringLiteral("payloadKey"));
        keyLabel->setWordWrap(true);
        keyLabel->setFixedWidth(90 + 8);
        keyLabel->setContentsMargins(8, 4, 0, 4);
        keyLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        h->addWidget(keyLabel);
        h->addWidget(new HairLine(Qt::Vertical));
        // At most three lines of the value; the rest is cut off.
        const QStringList lines = value.split(QLatin1Char('\n'));
        const QString shown = lines.size() > 3 ? lines.mid(0, 3).join(QLatin1Char('\n')) + QStringLiteral("…") : value;
        auto* valueLabel = new ToneLabel(shown, Tone::Primary, InspectorStyle::font(11, QFont::Normal, true));
        valueLabel->setObjectName(QStringLiteral("payloadValue"));
        valueLabel->setWordWrap(true);
        valueLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        valueLabel->setContentsMargins(8, 4, 8, 4);
        valueLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        valueLabel->setMaximumHeight(QFontMetrics(valueLabel->font()).lineSpacing() * 3 + 8);
        h->addWidget(valueLabel, 1);
        rows->addWidget(row);
        if (i < table.entries.size() - 1)
            rows->addWidget(new HairLine(Qt::Horizontal));
    }
    layout->addWidget(box);
    return block;
}

}  // namespace

ExecutionDataSectionView::ExecutionDataSectionView(InspectorContext& context, WorkflowNodePtr node, QWidget* parent)
    : NodeSectionView(NodeSection::ExecutionData, context, std::move(node), parent)
{
    setObjectName(QStringLiteral("executionDataSection"));
    auto* outer = columnLayout(this, {0, 0, 0, 0}, 0);
    m_header = makeHeader(QStringLiteral("text.page.badge.magnifyingglass"), tr("Execution Data"),
                          &WorkflowUIState::isExecutionDataExpanded, &WorkflowUIState::setExecutionDataExpanded);
    outer->addWidget(m_header);
}

void ExecutionDataSectionView::refresh(const QList<PayloadVariable>&)
{
    const bool expanded = m_context.uiState->isExecutionDataExpanded();
    m_header->setExpanded(expanded);
    const auto record = expanded ? viewedRunRecord(*m_context.model, m_node->id()) : std::nullopt;
    if (m_body && record == m_shown)
        return;
    releaseWidget(m_body);
    m_body = nullptr;
    m_shown = record;
    if (!record)
        return;
    const ExecutionDataModel data = executionData(*record);
    m_body = new QWidget;
    auto* body = columnLayout(m_body, {16, 0, 16, 12}, 12);
    if (data.input)
        body->addWidget(payloadTable(*data.input));
    if (data.output)
        body->addWidget(payloadTable(*data.output));
    if (data.noPayloadData) {
        auto* none = new ToneLabel(tr("No payload data"), Tone::Tertiary, InspectorStyle::font(11));
        none->setObjectName(QStringLiteral("noPayloadData"));
        body->addWidget(none);
    }
    layout()->addWidget(m_body);
}

// --- dependency warning ---

DependencyWarningView::DependencyWarningView(InspectorContext& context, WorkflowNodePtr node,
                                             const SystemDependency& dependency, QWidget* parent)
    : NodeSectionView(NodeSection::MissingDependency, context, std::move(node), parent), m_dependency(dependency)
{
    setObjectName(QStringLiteral("dependencyWarning"));
    auto* box = columnLayout(this, {12, 12, 12, 12}, 6);
    auto* first = new QHBoxLayout;
    first->setSpacing(6);
    first->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 13, Tone::Orange));
    auto* title = new ToneLabel(tr("%1 is required").arg(dependency.binary), Tone::Primary,
                                InspectorStyle::font(12, QFont::DemiBold));
    title->setObjectName(QStringLiteral("dependencyTitle"));
    title->setWordWrap(true);
    first->addWidget(title, 1);
    box->addLayout(first);
    auto* second = new QHBoxLayout;
    second->setSpacing(4);
    second->addWidget(new ToneLabel(tr("Install with:"), Tone::Secondary, InspectorStyle::font(11)));
    auto* command = new ToneLabel(dependency.installHint, Tone::Primary, InspectorStyle::font(11, QFont::Medium, true));
    command->setObjectName(QStringLiteral("installHint"));
    command->setWordWrap(true);
    command->setContentsMargins(6, 2, 6, 2);
    command->setAutoFillBackground(true);
    {
        QPalette p = command->palette();
        p.setColor(QPalette::Window, InspectorStyle::primaryAt(0.08, palette()));
        command->setPalette(p);
    }
    second->addWidget(command, 1);
    auto* copy = new QToolButton;
    copy->setObjectName(QStringLiteral("copyInstallHint"));
    copy->setAutoRaise(true);
    applySymbolIcon(copy, QStringLiteral("doc.on.doc"), InspectorStyle::toneOf(Tone::Secondary));
    copy->setIconSize(QSize(10, 10));
    copy->setToolTip(tr("Copy to clipboard"));
    copy->setAccessibleName(tr("Copy to clipboard"));
    second->addWidget(copy);
    box->addLayout(second);
    m_copy = copy;
    connect(copy, &QToolButton::clicked, this, [this] {
        m_context.services->clipboard().writeText(m_dependency.installHint);
        m_context.services->copyToasts().show();
    });
}

void DependencyWarningView::paintEvent(QPaintEvent*)
{
    QColor fill = InspectorStyle::tone(Tone::Orange, palette());
    fill.setAlphaF(0.08f);
    QPainter(this).fillRect(rect(), fill);
}

// --- image privacy ---

ImagePrivacySectionView::ImagePrivacySectionView(InspectorContext& context, WorkflowNodePtr node, QWidget* parent)
    : NodeSectionView(NodeSection::ImagePrivacy, context, std::move(node), parent)
{
    setObjectName(QStringLiteral("imagePrivacy"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    auto* iconColumn = new QVBoxLayout;
    iconColumn->setContentsMargins(0, 1, 0, 0);
    m_symbol = new SymbolView(QString(), 12, Tone::Secondary);
    iconColumn->addWidget(m_symbol);
    iconColumn->addStretch(1);
    row->addLayout(iconColumn);
    m_text = new ToneLabel(QString(), Tone::Secondary, InspectorStyle::font(11));
    m_text->setObjectName(QStringLiteral("privacyText"));
    m_text->setWordWrap(true);
    row->addWidget(m_text, 1);
}

void ImagePrivacySectionView::refresh(const QList<PayloadVariable>&)
{
    m_hint = imagePrivacyRow(m_node->config(), m_context.services->providers());
    if (!m_hint)
        return;
    const bool local = m_hint->isLocal;
    m_symbol->setSymbol(local ? QStringLiteral("lock.fill") : QStringLiteral("icloud.and.arrow.up.fill"));
    m_symbol->setColor([local](const QPalette& p) { return InspectorStyle::tone(local ? Tone::Secondary : Tone::Orange, p); });
    m_text->setTone(local ? Tone::Secondary : Tone::Primary);
    m_text->setText(m_hint->text);
    setAccessibleName(m_hint->text);
    update();
}

void ImagePrivacySectionView::paintEvent(QPaintEvent*)
{
    if (!m_hint)
        return;
    QColor fill = m_hint->isLocal ? QColor(Qt::white) : InspectorStyle::tone(Tone::Orange, palette());
    fill.setAlphaF(m_hint->isLocal ? 0.04f : 0.08f);
    QPainter(this).fillRect(rect(), fill);
}

// --- return to agent ---

ReturnToAgentSectionView::ReturnToAgentSectionView(InspectorContext& context, WorkflowNodePtr node, QWidget* parent)
    : NodeSectionView(NodeSection::ReturnToAgent, context, std::move(node), parent)
{
    setObjectName(QStringLiteral("returnToAgent"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new ToneLabel(tr("Return this to the agent"), Tone::Primary, InspectorStyle::font(13, QFont::Medium)));
    auto* detail = new ToneLabel(tr("When an AI agent runs this flow, return this node's result. "
                                    "No effect on timer/file/other triggers."),
                                 Tone::Secondary, InspectorStyle::font(11));
    detail->setWordWrap(true);
    texts->addWidget(detail);
    row->addLayout(texts, 1);
    m_switch = new ToggleSwitch;
    m_switch->setAccessibleName(tr("Return this to the agent"));
    row->addWidget(m_switch, 0, Qt::AlignTop);
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool on) {
        Workflow& flow = m_context.model->workflow();
        const std::optional<QUuid> result = resultNodeAfterSwitch(flow.resultNodeID(), m_node->id(), on);
        // The live flow first (every switch follows at once, and the
        // auto-save writes it with the flow); then the column, in order.
        flow.setResultNodeID(result);
        flow.touch();
        m_context.storeQueue->writeResultNode(flow.id(), result, *m_context.model);
    });
}

void ReturnToAgentSectionView::refresh(const QList<PayloadVariable>&)
{
    const QSignalBlocker blocker(m_switch);
    m_switch->setChecked(m_context.model->workflow().resultNodeID() == m_node->id());
}

// --- test input ---

TestInputSectionView::TestInputSectionView(InspectorContext& context, WorkflowNodePtr node, QWidget* parent)
    : NodeSectionView(NodeSection::TestInput, context, std::move(node), parent)
{
    setObjectName(QStringLiteral("testInputSection"));
    auto* outer = columnLayout(this, {0, 0, 0, 0}, 0);
    // The picker lists decide whether there is a listing: without one they
    // answer nothing and the app test lists no running applications.
    RunningAppsListing runningApps = [&lists = context.services->pickerLists()](
                                         QObject* receiver, std::function<void(QList<RunningAppInfo>)> done) {
        lists.runningApps(receiver, std::move(done));
    };
    const TestInputServices services{&context.services->paths(), std::move(runningApps), context.services->motion()};
    m_view = makeTestInputView(m_node, *context.model, services).release();
    if (!m_view)
        return;
    // One flag opens or closes the test sections of every node of the flow.
    WorkflowUIState& state = *context.uiState;
    connect(m_view, &TestSectionView::toggleRequested, this,
            [&state] { state.setTestPayloadExpanded(!state.isTestPayloadExpanded()); });
    outer->addWidget(m_view);
}

void TestInputSectionView::refresh(const QList<PayloadVariable>&)
{
    if (!m_view)
        return;
    m_view->setExpanded(m_context.uiState->isTestPayloadExpanded());
    m_view->refresh();
}

// --- how to use ---

HowToUseSectionView::HowToUseSectionView(InspectorContext& context, WorkflowNodePtr node, QWidget* parent)
    : NodeSectionView(NodeSection::HowToUse, context, std::move(node), parent)
{
    setObjectName(QStringLiteral("howToUseSection"));
    m_header = makeHeader(QStringLiteral("questionmark.circle"), tr("How to Use"), &WorkflowUIState::isHowToUseExpanded,
                          &WorkflowUIState::setHowToUseExpanded);
    InspectorServices& services = *context.services;
    const FoldMotion::Section section = services.motion().layOutSection(this, m_header, 0);
    m_body = section.body;
    m_usage = new WebhookUsageContent(m_node, WebhookUsageContent::Services{services.clipboard(), services.copyToasts(),
                                                                             services.copyToasts().scheduler(),
                                                                             services.preferences(),
                                                                             services.webhookInterfaces(),
                                                                             services.webhooks()});
    section.content->addWidget(m_usage);
}

void HowToUseSectionView::refresh(const QList<PayloadVariable>&)
{
    const bool open = m_context.uiState->isHowToUseExpanded();
    m_header->setExpanded(open);
    m_context.services->motion().fold(m_body, open);
    if (open)
        m_usage->refresh();
}

// --- variables legend ---

VariablesSectionView::VariablesSectionView(InspectorContext& context, WorkflowNodePtr node, QWidget* parent)
    : NodeSectionView(NodeSection::Variables, context, std::move(node), parent)
{
    setObjectName(QStringLiteral("variablesSection"));
    auto* outer = columnLayout(this, {0, 0, 0, 0}, 0);
    m_legend = new VariablesLegendView(context.services->clipboard(), context.services->copyToasts(),
                                       context.services->motion());
    WorkflowUIState& state = *context.uiState;
    connect(m_legend, &VariablesLegendView::toggleRequested, this,
            [&state] { state.setVariablesExpanded(!state.isVariablesExpanded()); });
    outer->addWidget(m_legend);
}

void VariablesSectionView::refresh(const QList<PayloadVariable>& variables)
{
    m_legend->setVariables(variables);
    m_legend->setExpanded(m_context.uiState->isVariablesExpanded());
}
