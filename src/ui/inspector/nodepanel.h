#pragma once

#include "model/workflownode.h"
#include "ui/common/elidinglineedit.h"
#include "ui/inspector/inspectorcontext.h"
#include "ui/inspector/inspectorpresenter.h"

#include <QWidget>

class NodeSectionsView;
class QLineEdit;
class QToolButton;
class SymbolView;
class ToggleSwitch;
class LineClampedLabel;
class ToneLabel;

// The band at the top of a node's inspector: icon on the category colour,
// type caption, name field, enable switch and help button.
class NodeHeaderView final : public QWidget {
    Q_OBJECT
public:
    NodeHeaderView(InspectorContext& context, WorkflowNodePtr node, QWidget* parent = nullptr);

    ElidingLineEdit* nameField() const { return m_name; }
    ToggleSwitch* enableSwitch() const { return m_enable; }
    QToolButton* helpButton() const { return m_help; }
    const NodeHeaderModel& model() const { return m_model; }
    void refresh();

    // The name's font: 15 points, smaller (down to 12) where the name would
    // otherwise lose its end in a narrow panel.
    static constexpr int kNamePixels = 15;
    static constexpr int kSmallestNamePixels = 12;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyNameColors();
    void fitName();

    InspectorContext& m_context;
    WorkflowNodePtr m_node;
    NodeHeaderModel m_model;
    QWidget* m_iconBox;
    SymbolView* m_icon;
    LineClampedLabel* m_caption;
    ElidingLineEdit* m_name;
    ToggleSwitch* m_enable;
    QToolButton* m_help;
};

// The accent band while the panel edits a called flow inline: changes reach
// every flow that calls it.
class SharedFlowBanner final : public QWidget {
    Q_OBJECT
public:
    SharedFlowBanner(InspectorContext& context, QWidget* parent = nullptr);
    QString message() const;
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    InspectorContext& m_context;
    ToneLabel* m_text;
};

// Under the header: the disabled banner, else the destructive banner, else a
// thin divider.
class StatusStripView final : public QWidget {
    Q_OBJECT
public:
    StatusStripView(InspectorContext& context, WorkflowNodePtr node, QWidget* parent = nullptr);
    const StatusStrip& strip() const { return m_strip; }
    void refresh();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    InspectorContext& m_context;
    WorkflowNodePtr m_node;
    StatusStrip m_strip;
    QWidget* m_banner;
    SymbolView* m_symbol;
    ToneLabel* m_title;
    ToneLabel* m_message;
};

// One node's inspector: header, shared-flow banner, status strip and the
// scrolled sections.
class NodePanel final : public QWidget {
    Q_OBJECT
public:
    NodePanel(InspectorContext& context, WorkflowNodePtr node, QWidget* parent = nullptr);

    WorkflowNodePtr node() const { return m_node; }
    NodeHeaderView* header() const { return m_header; }
    SharedFlowBanner* sharedFlowBanner() const { return m_shared; }
    StatusStripView* statusStrip() const { return m_status; }
    NodeSectionsView* sections() const { return m_sections; }

private:
    WorkflowNodePtr m_node;
    NodeHeaderView* m_header;
    SharedFlowBanner* m_shared;
    StatusStripView* m_status;
    NodeSectionsView* m_sections;
};
