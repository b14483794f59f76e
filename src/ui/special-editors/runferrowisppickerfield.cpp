#include "ui/special-editors/runferrowisppickerfield.h"

#include "model/workflow.h"
#include "ui/common/plainmenutext.h"
#include "ui/common/sharedflowlist.h"
#include "ui/editor/workflowviewmodel.h"
#include "ui/inspector-kit/fieldstyle.h"
#include "ui/inspector-kit/inspectorstyle.h"
#include "ui/special-editors/specialwidgets.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

using InspectorStyle::Tone;

namespace {

constexpr double kRadius = 6;

QWidget* section(const QString& heading, PopupPicker* picker)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new ToneLabel(heading, Tone::Secondary, InspectorStyle::font(11, QFont::Medium)));
    column->addWidget(picker);
    return box;
}

}  // namespace

RunFerrowispPickerField::RunFerrowispPickerField(WorkflowNodePtr node, WorkflowViewModel& workflowVM,
                                                 FlowNameLoading& flows, QWidget* parent)
    : QWidget(parent), m_node(std::move(node)), m_vm(workflowVM)
{
    setObjectName(QStringLiteral("runFerrowispPicker"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* list = new QWidget;
    m_cardLayout = new QVBoxLayout(list);
    m_cardLayout->setContentsMargins(0, 0, 0, 0);
    m_cardLayout->setSpacing(6);
    m_empty = new QWidget;
    auto* emptyRow = new QHBoxLayout(m_empty);
    emptyRow->setContentsMargins(0, 2, 0, 2);
    emptyRow->setSpacing(6);
    emptyRow->addWidget(new SymbolView(QStringLiteral("play.rectangle.on.rectangle"), 11, Tone::Secondary));
    emptyRow->addWidget(new ToneLabel(tr("No flows added yet"), Tone::Secondary, InspectorStyle::font(12)));
    emptyRow->addStretch(1);
    m_cardLayout->addWidget(m_empty);
    column->addWidget(list);

    m_add = new PanelButton(SpecialStyle::fieldFill(), SpecialStyle::fieldOutline(), kRadius);
    m_add->setObjectName(QStringLiteral("addFlow"));
    auto* addRow = new QHBoxLayout(m_add);
    addRow->setContentsMargins(12, 7, 12, 7);
    addRow->setSpacing(6);
    addRow->addWidget(new SymbolView(QStringLiteral("plus.circle"), 12, Tone::Primary));
    m_addText = new ToneLabel(QString(), Tone::Primary, InspectorStyle::font(12));
    addRow->addWidget(m_addText);
    addRow->addStretch(1);
    for (QWidget* child : m_add->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_menu = new QMenu(m_add);
    connect(m_add, &QAbstractButton::clicked, this, [this] { m_menu->popup(m_add->mapToGlobal(QPoint(0, m_add->height()))); });
    column->addWidget(m_add);

    auto* divider = new QWidget;
    auto* dividerLayout = new QVBoxLayout(divider);
    dividerLayout->setContentsMargins(0, 2, 0, 2);
    dividerLayout->addWidget(new SectionDivider);
    column->addWidget(divider);

    m_input = new PopupPicker({{tr("Pass upstream payload"), QStringLiteral("passUpstream")},
                               {tr("Start empty"), QStringLiteral("empty")},
                               {tr("Map to inputs"), QStringLiteral("contract")}});
    m_input->setObjectName(QStringLiteral("inputMode"));
    connect(m_input, &PopupPicker::chosen, this, [this](const QString& raw) {
        edit([&raw](RunFerrowispPickerModel& model) {
            if (const auto mode = inputModeFromRawValue(raw))
                model.spec.inputMode = *mode;
        });
    });
    column->addWidget(section(tr("Input to each flow"), m_input));
    m_failure = new PopupPicker({{tr("Stop this node"), QStringLiteral("stop")}, {tr("Continue"), QStringLiteral("continue")}});
    m_failure->setObjectName(QStringLiteral("onError"));
    connect(m_failure, &PopupPicker::chosen, this, [this](const QString& raw) {
        edit([&raw](RunFerrowispPickerModel& model) {
            model.onError = raw == u"continue" ? RunFerrowispPickerModel::OnError::continue_
                                               : RunFerrowispPickerModel::OnError::stop;
        });
    });
    column->addWidget(section(tr("If a flow fails"), m_failure));

    refresh();
    // Once per field; a failed load leaves the list empty and says nothing.
    flows.loadFlowNames(this, [this](FlowNameLoading::Result result) {
        const QUuid current = m_vm.workflow().id();
        m_allFlows.clear();
        if (result) {
            for (const RunFerrowispPickerModel::Candidate& flow : *result) {
                if (flow.id != current)
                    m_allFlows.append(flow);
            }
        }
        m_loaded = true;
        refresh();
    });
}

RunFerrowispPickerField::~RunFerrowispPickerField()
{
    // Deleting the children moves the focus out of a namespace field, whose
    // editingFinished would then call back into this half-destroyed field.
    for (const Card& card : std::as_const(m_cards))
        if (card.namespaceField)
            card.namespaceField->disconnect(this);
}

RunFerrowispPickerModel RunFerrowispPickerField::model() const
{
    return RunFerrowispPickerModel(m_vm.workflow().id(), m_allFlows, m_node->config());
}

QString RunFerrowispPickerField::addLabel() const
{
    return m_addText->text();
}

void RunFerrowispPickerField::edit(const std::function<void(RunFerrowispPickerModel&)>& change)
{
    RunFerrowispPickerModel fresh = model();
    change(fresh);
    // Both keys, every time: a refusal writes the values as they are.
    for (const auto& [key, value] : fresh.configUpdates())
        m_vm.updateNodeConfig(m_node->id(), key, value);
}

void RunFerrowispPickerField::giveCallsTheirIDs()
{
    // A stored call without an id is given a fresh one on every read, so the
    // cards would be built anew (and a namespace field lose the focus) after
    // each keystroke. Two reads that differ show such calls: the ids of the
    // first are written back once, and every later read keeps them.
    const RunFerrowispSpec read = RunFerrowispSpec::fromNodeConfig(m_node->config());
    if (read == RunFerrowispSpec::fromNodeConfig(m_node->config()))
        return;
    m_vm.updateNodeConfig(m_node->id(), QStringLiteral("runSpec"), AnyCodable(read.configValue()));
}

void RunFerrowispPickerField::refresh()
{
    giveCallsTheirIDs();
    const RunFerrowispPickerModel current = model();
    const auto& invocations = current.spec.invocations;
    bool sameCards = m_cards.size() == invocations.size();
    for (int i = 0; sameCards && i < m_cards.size(); ++i)
        sameCards = m_cards.at(i).entry == invocations.at(i).id;
    if (!sameCards)
        rebuildCards(current);
    for (int i = 0; i < m_cards.size(); ++i) {
        const Card& card = m_cards.at(i);
        card.name->setText(current.displayName(invocations.at(i)));
        // The field being typed in keeps its text; the slug shows after.
        if (card.namespaceField && !card.namespaceField->hasFocus()
            && card.namespaceField->text() != invocations.at(i).namespace_)
            card.namespaceField->setText(invocations.at(i).namespace_);
    }
    m_empty->setVisible(invocations.isEmpty());
    const bool full = invocations.size() >= RunFerrowispPickerModel::maximumFlows;
    m_addText->setText(full ? tr("Maximum of %1 flows").arg(RunFerrowispPickerModel::maximumFlows) : tr("Add a flow…"));
    m_addText->setTone(full ? Tone::Secondary : Tone::Primary);
    m_add->setEnabled(!full);
    fillMenu(current);
    m_input->setValue(inputModeRawValue(current.spec.inputMode));
    m_failure->setValue(current.onError == RunFerrowispPickerModel::OnError::continue_ ? QStringLiteral("continue")
                                                                                       : QStringLiteral("stop"));
}

void RunFerrowispPickerField::fillMenu(const RunFerrowispPickerModel& model)
{
    m_menu->clear();
    const QList<RunFerrowispPickerModel::Candidate> available = model.availableCandidates();
    if (available.isEmpty()) {
        m_menu->addAction(tr("No other flows available"))->setEnabled(false);
        return;
    }
    for (const RunFerrowispPickerModel::Candidate& candidate : available) {
        QAction* action = m_menu->addAction(plainMenuText(candidate.name));
        connect(action, &QAction::triggered, this, [this, id = candidate.id] {
            edit([&id](RunFerrowispPickerModel& model) { model.addFlow(id); });
        });
    }
}

void RunFerrowispPickerField::rebuildCards(const RunFerrowispPickerModel& model)
{
    for (const Card& card : std::as_const(m_cards)) {
        card.widget->hide();
        card.widget->deleteLater();
    }
    m_cards.clear();
    const auto& invocations = model.spec.invocations;
    const int count = int(invocations.size());
    for (int i = 0; i < count; ++i) {
        Card card;
        card.entry = invocations.at(i).id;
        auto* panel = new RoundedPanel(SpecialStyle::fieldFill(0.5), SpecialStyle::fieldOutline(), kRadius);
        panel->setObjectName(QStringLiteral("flowCard:%1").arg(i));
        auto* column = new QVBoxLayout(panel);
        column->setContentsMargins(10, 8, 10, 8);
        column->setSpacing(6);
        auto* header = new QHBoxLayout;
        header->setSpacing(6);
        header->addWidget(new SymbolView(QStringLiteral("play.rectangle.on.rectangle"), 11, Tone::Secondary));
        // A long name is cut with "…" (whole in its tooltip) so the card's
        // buttons, the add button and the panel keep to the inspector's width.
        card.name = new ElidedText(Qt::ElideRight, InspectorStyle::font(13, QFont::Medium));
        card.name->setColor([](const QPalette& palette) { return InspectorStyle::tone(Tone::Primary, palette); });
        card.name->setObjectName(QStringLiteral("flowName"));
        header->addWidget(card.name, 1);
        QToolButton* up = makeSymbolButton(QStringLiteral("chevron.up"), 10, Tone::Secondary, tr("Move up"));
        up->setObjectName(QStringLiteral("moveUp"));
        up->setEnabled(i > 0);
        connect(up, &QToolButton::clicked, this, [this, i] { edit([i](auto& m) { m.moveInvocation(i, i - 1); }); });
        QToolButton* down = makeSymbolButton(QStringLiteral("chevron.down"), 10, Tone::Secondary, tr("Move down"));
        down->setObjectName(QStringLiteral("moveDown"));
        down->setEnabled(i < count - 1);
        connect(down, &QToolButton::clicked, this, [this, i] { edit([i](auto& m) { m.moveInvocation(i, i + 2); }); });
        QToolButton* remove = makeSymbolButton(QStringLiteral("xmark.circle.fill"), 12, Tone::Secondary,
                                               tr("Remove this flow"));
        remove->setObjectName(QStringLiteral("remove"));
        connect(remove, &QToolButton::clicked, this, [this, i] { edit([i](auto& m) { m.removeInvocation(i); }); });
        header->addWidget(up);
        header->addWidget(down);
        header->addWidget(remove);
        column->addLayout(header);
        if (count >= 2) {
            auto* line = new QHBoxLayout;
            line->setSpacing(6);
            line->addWidget(new ToneLabel(tr("as"), Tone::Secondary, InspectorStyle::font(11)));
            card.namespaceField = new QLineEdit;
            card.namespaceField->setObjectName(QStringLiteral("namespace"));
            card.namespaceField->setPlaceholderText(tr("namespace"));
            card.namespaceField->setFont(InspectorStyle::font(12, QFont::Normal, true));
            card.namespaceField->setText(invocations.at(i).namespace_);
            applyFieldLook(card.namespaceField, "QLineEdit", FieldLook{6, 8, 5, {}});
            QLineEdit* field = card.namespaceField;
            connect(field, &QLineEdit::textEdited, this,
                    [this, i](const QString& text) { edit([&text, i](auto& m) { m.setNamespace(text, i); }); });
            connect(field, &QLineEdit::editingFinished, this, [this] { refresh(); });
            line->addWidget(field, 1);
            column->addLayout(line);
        }
        m_cardLayout->addWidget(panel);
        card.widget = panel;
        m_cards.append(card);
    }
}

// --- the shared list's names ---

void SharedFlowNames::loadFlowNames(QObject* receiver, std::function<void(Result)> done)
{
    m_flows.readFromNow(receiver, [done = std::move(done)](const SharedFlowList::Answer& flows) {
        if (!flows) {
            done(std::unexpected(flows.error()));
            return;
        }
        QList<RunFerrowispPickerModel::Candidate> names;
        names.reserve((*flows)->size());
        for (const WorkflowSnapshot& flow : **flows)
            names.append({flow.id, flow.name});
        done(std::move(names));
    });
}
