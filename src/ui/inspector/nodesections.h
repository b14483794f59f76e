#pragma once

#include "model/workflownode.h"
#include "ui/inspector/inspectorcontext.h"
#include "ui/inspector/inspectorpresenter.h"

#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

class CollapseBox;
class ConditionEditorSlot;
class FieldRow;
class InspectorGroupHeader;
class InspectorSectionHeader;
class QAbstractButton;
class QLabel;
class QVBoxLayout;
class SymbolView;
class ToggleSwitch;
class ToneLabel;
class TestSectionView;
class VariablesLegendView;
class WebhookUsageContent;

// One block of a node's sections. refresh() shows the current state in
// place; it never writes.
class NodeSectionView : public QWidget {
    Q_OBJECT
public:
    NodeSectionView(NodeSection section, InspectorContext& context, WorkflowNodePtr node, QWidget* parent = nullptr);
    NodeSection section() const { return m_section; }
    virtual void refresh(const QList<PayloadVariable>& variables) = 0;

protected:
    // A collapsible section's header row, bound to a layout flag: a click
    // flips the flag, and the header follows the flag.
    InspectorSectionHeader* makeHeader(const QString& symbol, const QString& title, bool (WorkflowUIState::*get)() const,
                                       void (WorkflowUIState::*set)(bool));

    NodeSection m_section;
    InspectorContext& m_context;
    WorkflowNodePtr m_node;
};

// A node's sections in their fixed order, each with its divider. Sections
// are made or dropped only when the node's set of sections changes; each
// one updates in place on the signals of what it shows. The dependency
// check (a PATH lookup) runs when the sections are first built and again
// when the catalogue changes.
class NodeSectionsView final : public QWidget {
    Q_OBJECT
public:
    NodeSectionsView(InspectorContext& context, WorkflowNodePtr node, QWidget* parent = nullptr);

    const QList<SectionEntry>& sequence() const { return m_sequence; }
    NodeSectionView* sectionView(NodeSection section) const;
    const QList<PayloadVariable>& variables() const { return m_variables; }
    // Recomputes what the sections show (no writes).
    void refresh();
    // Checks the dependency again and refreshes.
    void rebuild();

private:
    SectionInputs inputs() const;
    NodeSectionView* makeSection(NodeSection section, const std::optional<NodeTypeDefinition>& definition);

    InspectorContext& m_context;
    WorkflowNodePtr m_node;
    QVBoxLayout* m_layout;
    bool m_dependencyMissing = false;
    QList<SectionEntry> m_sequence;
    QList<PayloadVariable> m_variables;
    QHash<int, NodeSectionView*> m_views;
    QHash<int, QWidget*> m_dividers;
};

// The Configuration section: one row per configuration field (made by the
// services' field-row factory), shown while its rule shows it; grouped fields
// under folding group headers; or the condition rule editor for a condition
// node. Rows are made once per field while the section is open and are only
// shown, hidden and refreshed after that, so the row being typed in keeps its
// widget, focus and caret whatever else changes. A folded section, and a
// group never opened, build no rows.
class ConfigurationSectionView final : public NodeSectionView {
    Q_OBJECT
public:
    ConfigurationSectionView(InspectorContext& context, WorkflowNodePtr node, const NodeTypeDefinition& definition,
                             QWidget* parent = nullptr);
    void refresh(const QList<PayloadVariable>& variables) override;

    InspectorSectionHeader* header() const { return m_header; }
    // Field ids of the rows shown, in order (grouped rows only while open).
    QStringList shownFieldIDs() const;
    FieldRow* row(const QString& fieldID) const;
    InspectorGroupHeader* groupHeader(const QString& name) const;
    ConditionEditorSlot* conditionEditor() const { return m_condition; }
    // The padding below the ungrouped block (4 before groups, else 12).
    int ungroupedBottomPadding() const { return m_layout.ungroupedBottomPadding(); }

private:
    struct Group {
        QString name;
        QList<ConfigFieldSchema> fields;
        InspectorGroupHeader* header = nullptr;
        QWidget* block = nullptr;
        QList<FieldRow*> rows;  // made when the group is first opened
    };
    void build();
    FieldRow* makeRow(const ConfigFieldSchema& field);
    void showRows(const QList<ConfigFieldSchema>& fields, const QList<FieldRow*>& rows, bool variablesChanged);

    ConfigurationLayout m_layout;
    InspectorSectionHeader* m_header;
    QWidget* m_body = nullptr;
    QList<FieldRow*> m_ungroupedRows;
    QList<Group> m_groups;
    ConditionEditorSlot* m_condition = nullptr;
    QList<PayloadVariable> m_variables;
};

// The agent node's built-in tools, each with a switch; the run_script tool
// asks for the application-wide consent the first time.
class AgentToolsSectionView final : public NodeSectionView {
    Q_OBJECT
public:
    AgentToolsSectionView(InspectorContext& context, WorkflowNodePtr node, QWidget* parent = nullptr);
    void refresh(const QList<PayloadVariable>& variables) override;
    InspectorSectionHeader* header() const { return m_header; }
    ToggleSwitch* toolSwitch(const QString& configKey) const { return m_switches.value(configKey); }
    static inline const QString consentTitle = QStringLiteral("Allow run_script?");
    static const QString consentMessage;

private:
    void flip(const QString& configKey, bool on);

    InspectorSectionHeader* m_header;
    QWidget* m_list;
    QHash<QString, ToggleSwitch*> m_switches;
    QHash<QString, QWidget*> m_rows;
};

// The Connections section: one row per port, inlets first, with the node at
// the other end or "Not connected".
class ConnectionsSectionView final : public NodeSectionView {
    Q_OBJECT
public:
    ConnectionsSectionView(InspectorContext& context, WorkflowNodePtr node, const NodeTypeDefinition& definition,
                           QWidget* parent = nullptr);
    void refresh(const QList<PayloadVariable>& variables) override;
    InspectorSectionHeader* header() const { return m_header; }

private:
    NodeTypeDefinition m_definition;
    InspectorSectionHeader* m_header;
    QWidget* m_body;
    QList<QMetaObject::Connection> m_nameWatches;
};

// The node's input and added keys in the run the drawer shows.
class ExecutionDataSectionView final : public NodeSectionView {
    Q_OBJECT
public:
    ExecutionDataSectionView(InspectorContext& context, WorkflowNodePtr node, QWidget* parent = nullptr);
    void refresh(const QList<PayloadVariable>& variables) override;
    InspectorSectionHeader* header() const { return m_header; }

private:
    InspectorSectionHeader* m_header;
    QWidget* m_body = nullptr;
    std::optional<NodeExecutionRecord> m_shown;
};

// The orange box of a missing command-line tool, with its install command
// and a copy button.
class DependencyWarningView final : public NodeSectionView {
    Q_OBJECT
public:
    DependencyWarningView(InspectorContext& context, WorkflowNodePtr node, const SystemDependency& dependency,
                          QWidget* parent = nullptr);
    void refresh(const QList<PayloadVariable>&) override { }
    QAbstractButton* copyButton() const { return m_copy; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SystemDependency m_dependency;
    QAbstractButton* m_copy;
};

// Whether the prompt node's image stays on this machine.
class ImagePrivacySectionView final : public NodeSectionView {
    Q_OBJECT
public:
    ImagePrivacySectionView(InspectorContext& context, WorkflowNodePtr node, QWidget* parent = nullptr);
    void refresh(const QList<PayloadVariable>& variables) override;
    std::optional<ImagePrivacyHint> hint() const { return m_hint; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<ImagePrivacyHint> m_hint;
    SymbolView* m_symbol;
    ToneLabel* m_text;
};

// The "Return this to the agent" switch.
class ReturnToAgentSectionView final : public NodeSectionView {
    Q_OBJECT
public:
    ReturnToAgentSectionView(InspectorContext& context, WorkflowNodePtr node, QWidget* parent = nullptr);
    void refresh(const QList<PayloadVariable>& variables) override;
    ToggleSwitch* toggle() const { return m_switch; }

private:
    ToggleSwitch* m_switch;
};

// The node's simulated trigger input (or the zip and unzip nodes' test
// run), chosen by its type; open while the flow's one test flag is.
class TestInputSectionView final : public NodeSectionView {
    Q_OBJECT
public:
    TestInputSectionView(InspectorContext& context, WorkflowNodePtr node, QWidget* parent = nullptr);
    void refresh(const QList<PayloadVariable>& variables) override;
    TestSectionView* view() const { return m_view; }

private:
    TestSectionView* m_view = nullptr;
};

// A webhook's address and request command under "How to Use".
class HowToUseSectionView final : public NodeSectionView {
    Q_OBJECT
public:
    HowToUseSectionView(InspectorContext& context, WorkflowNodePtr node, QWidget* parent = nullptr);
    void refresh(const QList<PayloadVariable>& variables) override;
    InspectorSectionHeader* header() const { return m_header; }
    WebhookUsageContent* usage() const { return m_usage; }

private:
    InspectorSectionHeader* m_header;
    CollapseBox* m_body;
    WebhookUsageContent* m_usage;
};

// The variables offered to the node, copied as placeholders with a click.
class VariablesSectionView final : public NodeSectionView {
    Q_OBJECT
public:
    VariablesSectionView(InspectorContext& context, WorkflowNodePtr node, QWidget* parent = nullptr);
    void refresh(const QList<PayloadVariable>& variables) override;
    VariablesLegendView* legend() const { return m_legend; }

private:
    VariablesLegendView* m_legend;
};
