#pragma once

#include "model/workflownode.h"
#include "ui/special-editors/runferrowisppickermodel.h"

#include <QPointer>
#include <QWidget>

#include <expected>
#include <functional>
#include <memory>

class ElidedText;
class PanelButton;
class PopupPicker;
class QLineEdit;
class QMenu;
class QVBoxLayout;
class ToneLabel;
class WorkflowViewModel;

// The saved flows' ids and names, in the store's order (most recently
// updated first), loaded off the main thread: `done` runs on the main thread
// unless `receiver` has gone by then.
class FlowNameLoading {
public:
    using Result = std::expected<QList<RunFerrowispPickerModel::Candidate>, QString>;
    virtual ~FlowNameLoading() = default;
    virtual void loadFlowNames(QObject* receiver, std::function<void(Result)> done) = 0;
};

// The flows a sub-flow node calls: one card per call (move, remove and, with
// several, a namespace), the menu that adds one of the other saved flows,
// the input each flow receives and what a failing flow does. Each edit runs
// on a fresh model of the node's configuration and writes both "runSpec" and
// "onError", refusals included. The other flows are loaded once per field,
// off the main thread; until they are in (or when the load fails) the cards show the
// names the calls were added with and the menu offers nothing.
//
// The cards follow the configuration in place: a namespace field keeps what
// is typed while it has focus (each keystroke stores its slug) and shows the
// stored slug when it loses focus.
class RunFerrowispPickerField final : public QWidget {
    Q_OBJECT
public:
    RunFerrowispPickerField(WorkflowNodePtr node, WorkflowViewModel& workflowVM, FlowNameLoading& flows,
                            QWidget* parent = nullptr);
    ~RunFerrowispPickerField() override;

    // The node's configuration changed: shows it.
    void refresh();

    RunFerrowispPickerModel model() const;
    bool hasLoaded() const { return m_loaded; }
    QMenu* addMenu() const { return m_menu; }
    PanelButton* addButton() const { return m_add; }
    QString addLabel() const;
    int cardCount() const { return int(m_cards.size()); }
    QWidget* card(int index) const { return m_cards.value(index).widget; }
    QLineEdit* namespaceField(int index) const { return m_cards.value(index).namespaceField; }
    PopupPicker* inputPicker() const { return m_input; }
    PopupPicker* failurePicker() const { return m_failure; }

    // The edits the controls make.
    void edit(const std::function<void(RunFerrowispPickerModel&)>& change);

private:
    struct Card {
        QWidget* widget = nullptr;
        ElidedText* name = nullptr;
        QLineEdit* namespaceField = nullptr;
        QUuid entry;
    };
    void giveCallsTheirIDs();
    void rebuildCards(const RunFerrowispPickerModel& model);
    void fillMenu(const RunFerrowispPickerModel& model);

    WorkflowNodePtr m_node;
    WorkflowViewModel& m_vm;
    QList<RunFerrowispPickerModel::Candidate> m_allFlows;
    bool m_loaded = false;
    QVBoxLayout* m_cardLayout = nullptr;
    QWidget* m_empty = nullptr;
    QList<Card> m_cards;
    PanelButton* m_add = nullptr;
    ToneLabel* m_addText = nullptr;
    QMenu* m_menu = nullptr;
    PopupPicker* m_input = nullptr;
    PopupPicker* m_failure = nullptr;
};

class SharedFlowList;

// The flow names from the root's shared read of the stored flows, the one the
// library lists: each load asks for a read begun after it (one running is
// followed by another) and hands over the names of that read's answer.
class SharedFlowNames final : public FlowNameLoading {
public:
    explicit SharedFlowNames(SharedFlowList& flows) : m_flows(flows) { }
    void loadFlowNames(QObject* receiver, std::function<void(Result)> done) override;

private:
    SharedFlowList& m_flows;
};
