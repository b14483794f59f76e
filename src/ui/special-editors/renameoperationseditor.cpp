#include "ui/special-editors/renameoperationseditor.h"

#include "model/nodeconfig.h"
#include "ui/common/boxlayouts.h"
#include "ui/common/iconmap.h"
#include "ui/common/plainmenutext.h"
#include "ui/common/themecolor.h"
#include "ui/editor/workflowviewmodel.h"
#include "ui/inspector-kit/fieldstyle.h"
#include "ui/inspector-kit/inspectorstyle.h"
#include "ui/inspector-kit/templatetextfield.h"
#include "ui/special-editors/specialwidgets.h"
#include "ui/common/coloralpha.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QToolButton>
#include <QVBoxLayout>

using InspectorStyle::Tone;

namespace {

constexpr double kFieldRadius = 6;
constexpr double kStepRadius = 7;

QColor adaptive(const QPalette& palette, QColor light, QColor dark)
{
    return paletteIsDark(palette) ? dark : light;
}

SpecialStyle::ColorOf baseBadgeColor()
{
    return [](const QPalette& p) { return adaptive(p, QColor::fromRgbF(0.62f, 0.62f, 0.62f), QColor::fromRgbF(0.4f, 0.4f, 0.4f)); };
}

QColor greenAt(double opacity)
{
    QColor color = SpecialStyle::green();
    color.setAlphaF(float(opacity));
    return color;
}

}  // namespace

// --- editor ---

RenameOperationsEditor::RenameOperationsEditor(Inputs inputs, QWidget* parent) : QWidget(parent), m_in(std::move(inputs))
{
    setObjectName(QStringLiteral("renameOperationsEditor"));
    m_model.load(m_in.node->config(), m_in.key);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The sample the preview runs on.
    auto* sample = new RoundedPanel(SpecialStyle::fieldFill(), SpecialStyle::fieldOutline(), kFieldRadius);
    sample->setToolTip(tr("Sample file name the pipeline preview runs against"));
    auto* sampleRow = rowLayout(sample, {8, 6, 8, 6}, 6);
    m_sampleField = new QLineEdit(sample);
    m_sampleField->setObjectName(QStringLiteral("previewSample"));
    m_sampleField->setFrame(false);
    m_sampleField->setFont(InspectorStyle::font(11, QFont::Normal, true));
    m_sampleField->setPlaceholderText(RenameEditorModel::defaultSample);
    applyBareFieldLook(m_sampleField, "QLineEdit");
    m_sampleField->setText(m_model.previewSample());
    connect(m_sampleField, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_model.setPreviewSample(text);
        writeKey(QStringLiteral("previewSample"), text);
        updatePreview();
    });
    sampleRow->addWidget(m_sampleField, 1);
    sampleRow->addWidget(new SymbolView(QStringLiteral("pencil"), 9, Tone::Tertiary));
    column->addWidget(sample);

    column->addWidget(new ChainConnector);
    auto* chain = new QWidget;
    m_chain = new QVBoxLayout(chain);
    m_chain->setContentsMargins(0, 0, 0, 0);
    m_chain->setSpacing(0);
    column->addWidget(chain);
    column->addWidget(new ChainConnector);

    // The result of the whole pipeline, or the failing step's message.
    m_result = new RoundedPanel([](const QPalette&) { return greenAt(0.12); },
                                [](const QPalette&) { return greenAt(0.35); }, kStepRadius);
    m_result->setObjectName(QStringLiteral("renameResult"));
    auto* resultColumn = new QVBoxLayout(m_result);
    resultColumn->setContentsMargins(9, 8, 9, 8);
    resultColumn->setSpacing(3);
    QFont caption = InspectorStyle::font(9, QFont::DemiBold);
    caption.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    m_resultCaption = new QLabel(QStringLiteral("RESULT"));
    m_resultCaption->setFont(caption);
    m_resultName = new QLabel;
    m_resultName->setObjectName(QStringLiteral("resultName"));
    m_resultName->setTextFormat(Qt::PlainText);
    m_resultName->setFont(InspectorStyle::font(11, QFont::Normal, true));
    m_resultName->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_resultName->setWordWrap(true);
    resultColumn->addWidget(m_resultCaption);
    resultColumn->addWidget(m_resultName);
    column->addWidget(m_result);

    m_failure = new QWidget;
    m_failure->setObjectName(QStringLiteral("renameFailure"));
    auto* failureRow = rowLayout(m_failure, {}, 4);
    failureRow->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 10,
                                         [](const QPalette& p) { return InspectorStyle::tone(Tone::Orange, p); }),
                          0, Qt::AlignTop);
    m_failureText = new QLabel;
    m_failureText->setTextFormat(Qt::PlainText);
    m_failureText->setWordWrap(true);
    m_failureText->setFont(InspectorStyle::font(11));
    failureRow->addWidget(m_failureText, 1);
    column->addWidget(m_failure);

    // Add Step.
    column->addSpacing(8);
    auto* add = new PanelButton(SpecialStyle::fieldFill(), SpecialStyle::fieldOutline(), kFieldRadius);
    add->setObjectName(QStringLiteral("addStep"));
    add->setToolTip(tr("Add operation"));
    auto* addRow = rowLayout(add, {0, 6, 0, 6}, 4);
    addRow->addStretch(1);
    addRow->addWidget(new SymbolView(QStringLiteral("plus"), 10, Tone::Secondary));
    addRow->addWidget(new ToneLabel(tr("Add Step"), Tone::Secondary, InspectorStyle::font(11, QFont::Medium)));
    addRow->addStretch(1);
    for (QWidget* child : add->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_addMenu = new QMenu(add);
    bool first = true;
    for (const QList<RenameOperationKind>& group : RenameEditorModel::kindGroups()) {
        if (!first)
            m_addMenu->addSeparator();
        first = false;
        for (RenameOperationKind kind : group) {
            QAction* action = m_addMenu->addAction(plainMenuText(renameoperationkind::title(kind)));
            connect(action, &QAction::triggered, this, [this, kind] { addStep(kind); });
        }
    }
    connect(add, &QAbstractButton::clicked, this, [this, add] { m_addMenu->popup(add->mapToGlobal(QPoint(0, add->height()))); });
    column->addWidget(add);

    rebuildChain();
}

QWidget* RenameOperationsEditor::card(int index) const
{
    if (index == RenameEditorModel::baseNameCard)
        return m_base.widget;
    return index >= 0 && index < m_cards.size() ? m_cards.at(index).widget : nullptr;
}

QString RenameOperationsEditor::resultText() const
{
    return m_preview.outcome ? *m_preview.outcome : m_preview.outcome.error().errorDescription();
}

void RenameOperationsEditor::writeKey(const QString& key, const QString& value)
{
    if (m_in.workflowVM)
        m_in.workflowVM->updateNodeConfig(m_in.node->id(), key, AnyCodable(value));
}

void RenameOperationsEditor::commit()
{
    const AnyCodable value = m_model.commitValue();
    if (m_in.workflowVM)
        m_in.workflowVM->updateNodeConfig(m_in.node->id(), m_in.key, value);
}

void RenameOperationsEditor::addStep(RenameOperationKind kind)
{
    const std::optional<int> before = m_model.expandedCard();
    if (!m_model.addStep(kind))
        return;
    commit();
    rebuildFolding(before);
}

void RenameOperationsEditor::removeStep(int index)
{
    if (!m_model.removeStep(index))
        return;
    commit();
    rebuildChain();
}

void RenameOperationsEditor::moveStep(int index, int offset)
{
    if (!m_model.moveStep(index, offset))
        return;
    commit();
    rebuildChain();
}

void RenameOperationsEditor::setKind(RenameOperationKind kind, int index)
{
    if (!m_model.setKind(kind, index))
        return;
    commit();
    rebuildChain();
}

void RenameOperationsEditor::setParam(int index, const QString& key, const QString& value)
{
    if (!m_model.setParam(index, key, value))
        return;
    commit();
    if (index >= 0 && index < m_cards.size() && m_cards.at(index).sync)
        m_cards.at(index).sync();
    updatePreview();
}

void RenameOperationsEditor::toggleCard(int card)
{
    const std::optional<int> before = m_model.expandedCard();
    m_model.toggle(card);
    rebuildFolding(before);
}

void RenameOperationsEditor::expandCard(int card)
{
    const std::optional<int> before = m_model.expandedCard();
    m_model.expand(card);
    rebuildFolding(before);
}

void RenameOperationsEditor::rebuildFolding(std::optional<int> before)
{
    const std::optional<int> after = m_model.expandedCard();
    if (before == after || !isVisible()) {
        rebuildChain();
        return;
    }
    // The heights the changing cards stand at now (a card being added has
    // none yet and grows from nothing).
    QList<std::pair<int, int>> changing;
    for (const std::optional<int>& index : {before, after}) {
        if (index) {
            const QWidget* old = card(*index);
            changing.append({*index, old ? old->height() : 0});
        }
    }
    const int width = m_base.widget ? m_base.widget->width() : 0;
    rebuildChain();
    for (const auto& [index, from] : changing) {
        if (QWidget* widget = card(index)) {
            auto* fold = new HeightFold(widget, m_in.motion);
            fold->run(from, HeightFold::naturalHeight(widget, width), cardSeconds, QEasingCurve::OutQuad);
        }
    }
}

void RenameOperationsEditor::refresh()
{
    if (m_model.isStale(m_in.node->config(), m_in.key)) {
        m_model.reload(m_in.node->config(), m_in.key);
        rebuildChain();
        return;
    }
    if (m_base.sync)
        m_base.sync();
    updatePreview();
}

void RenameOperationsEditor::setVariables(const QList<PayloadVariable>& variables)
{
    m_in.variables = variables;
    for (TemplateTextField* field : findChildren<TemplateTextField*>())
        field->setVariables(variables);
}

void RenameOperationsEditor::rebuildChain()
{
    // The old cards may hold the control whose signal asked for this: they
    // go once that signal has returned.
    for (QWidget* widget : std::as_const(m_chainWidgets)) {
        widget->hide();
        widget->deleteLater();
    }
    m_chainWidgets.clear();
    m_cards.clear();
    m_base = makeBaseCard();
    m_chain->addWidget(m_base.widget);
    m_chainWidgets.append(m_base.widget);
    for (int i = 0; i < m_model.count(); ++i) {
        auto* connector = new ChainConnector;
        m_chain->addWidget(connector);
        m_chainWidgets.append(connector);
        CardParts parts = makeStepCard(i);
        m_chain->addWidget(parts.widget);
        m_chainWidgets.append(parts.widget);
        m_cards.append(parts);
    }
    updatePreview();
}

RenameOperationsEditor::CardParts RenameOperationsEditor::makeClosedCard(int card, const QString& objectName,
                                                                     int badgeNumber,
                                                                     SpecialStyle::ColorOf badgeColor,
                                                                     const QString& title)
{
    CardParts parts;
    auto* button = new PanelButton(SpecialStyle::fieldFill(0.5), SpecialStyle::fieldOutline(), kStepRadius);
    button->setObjectName(objectName);
    auto* line = rowLayout(button, {9, 7, 9, 7}, 7);
    parts.badge = new NumberBadge(badgeNumber, std::move(badgeColor));
    line->addWidget(parts.badge);
    parts.title = new ToneLabel(title, Tone::Primary, InspectorStyle::font(11, QFont::Medium));
    line->addWidget(parts.title);
    line->addSpacing(8);
    parts.name = new ElidedText(Qt::ElideMiddle, InspectorStyle::font(10, QFont::Normal, true));
    line->addWidget(parts.name, 1);
    for (QWidget* child : button->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(button, &QAbstractButton::clicked, this, [this, card] { expandCard(card); });
    parts.widget = button;
    return parts;
}

RenameOperationsEditor::OpenCard RenameOperationsEditor::makeOpenCard(int card, const QString& objectName,
                                                                       int headerSpacing, CardParts& parts,
                                                                       int badgeNumber,
                                                                       SpecialStyle::ColorOf badgeColor)
{
    OpenCard open;
    open.panel = new RoundedPanel(SpecialStyle::fieldFill(0.5), SpecialStyle::accentAt(0.5), kStepRadius);
    open.panel->setObjectName(objectName);
    open.column = new QVBoxLayout(open.panel);
    open.column->setContentsMargins(8, 8, 8, 8);
    open.column->setSpacing(6);
    open.header = new QWidget;
    open.headerRow = rowLayout(open.header, {}, headerSpacing);
    auto* collapse = new PanelButton({}, {}, 8);
    collapse->setToolTip(tr("Collapse step"));
    collapse->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    rowLayout(collapse, {}, 0)->addWidget(parts.badge = new NumberBadge(badgeNumber, std::move(badgeColor)));
    parts.badge->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(collapse, &QAbstractButton::clicked, this, [this, card] { toggleCard(card); });
    open.headerRow->addWidget(collapse);
    return open;
}

RenameOperationsEditor::CardParts RenameOperationsEditor::makeBaseCard()
{
    constexpr int card = RenameEditorModel::baseNameCard;
    const QString title = RenameEditorModel::baseTitle(m_in.node->config());
    const QString objectName = QStringLiteral("baseNameCard");
    if (!m_model.isExpanded(card))
        return makeClosedCard(card, objectName, 0, baseBadgeColor(), title);
    CardParts parts;
    const OpenCard open = makeOpenCard(card, objectName, 7, parts, 0, baseBadgeColor());
    QVBoxLayout* column = open.column;
    QHBoxLayout* headerRow = open.headerRow;
    parts.title = new ToneLabel(title, Tone::Primary, InspectorStyle::font(11, QFont::Medium));
    headerRow->addWidget(parts.title);
    headerRow->addStretch(1);
    column->addWidget(open.header);

    auto* field = new TemplateTextField;
    field->setObjectName(QStringLiteral("newName"));
    field->setLook(FieldLook{int(kFieldRadius), 8, 5, {}}, InspectorStyle::font(12));
    field->setPlaceholderText(QStringLiteral("{{date}}-{{fileName}}"));
    field->setVariables(m_in.variables);
    const auto stored = [this] {
        return nodeconfig::text(m_in.node->config(), QStringLiteral("newName")).value_or(QString());
    };
    field->setValue(stored());
    connect(field, &TemplateTextField::valueEdited, this, [this](const QString& text) {
        writeKey(QStringLiteral("newName"), text);
        updatePreview();
    });
    column->addWidget(field);

    auto* result = new QWidget;
    auto* resultRow = rowLayout(result, {}, 4);
    resultRow->addWidget(new ToneLabel(QStringLiteral("→"), Tone::Tertiary, InspectorStyle::font(10)));
    parts.name = new ElidedText(Qt::ElideMiddle, InspectorStyle::font(10, QFont::Normal, true));
    resultRow->addWidget(parts.name, 1);
    column->addWidget(result);
    parts.sync = [this, field, stored] { field->setValue(stored()); };
    parts.widget = open.panel;
    return parts;
}

RenameOperationsEditor::CardParts RenameOperationsEditor::makeStepCard(int index)
{
    const RenameOperationKind kind = m_model.kindAt(index);
    const QString objectName = QStringLiteral("stepCard:%1").arg(index);
    if (!m_model.isExpanded(index))
        return makeClosedCard(index, objectName, index + 1, SpecialStyle::accentAt(1.0),
                              renameoperationkind::title(kind));
    CardParts parts;
    const OpenCard open = makeOpenCard(index, objectName, 6, parts, index + 1, SpecialStyle::accentAt(1.0));
    QVBoxLayout* column = open.column;
    QHBoxLayout* headerRow = open.headerRow;

    auto* picker = new PopupPicker({});
    picker->setObjectName(QStringLiteral("kindPicker"));
    bool first = true;
    for (const QList<RenameOperationKind>& group : RenameEditorModel::kindGroups()) {
        if (!first)
            picker->insertSeparator(picker->count());
        first = false;
        for (RenameOperationKind k : group)
            picker->addItem(renameoperationkind::title(k), renameoperationkind::rawValue(k));
    }
    picker->setValue(renameoperationkind::rawValue(kind));
    // As wide as its longest kind where there is room, but never less than
    // the kind it shows: as wide as the longest, it made the narrowest
    // inspector wider than its column (more so with the scroll bar shown).
    {
        QStyleOptionComboBox option;
        option.initFrom(picker);
        option.currentText = picker->currentText();
        const QSize text(picker->fontMetrics().horizontalAdvance(picker->currentText()), picker->fontMetrics().height());
        picker->setMinimumWidth(picker->style()->sizeFromContents(QStyle::CT_ComboBox, &option, text, picker).width());
        picker->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    connect(picker, &PopupPicker::chosen, this, [this, index](const QString& raw) {
        if (const auto chosen = renameoperationkind::fromRawValue(raw))
            setKind(*chosen, index);
    });
    headerRow->addWidget(picker);
    headerRow->addStretch(1);

    auto* moves = new QWidget;
    auto* moveColumn = new QVBoxLayout(moves);
    moveColumn->setContentsMargins(0, 0, 0, 0);
    moveColumn->setSpacing(1);
    QToolButton* up = makeSymbolButton(QStringLiteral("chevron.up"), 8, Tone::Tertiary, tr("Move up"));
    up->setObjectName(QStringLiteral("moveUp"));
    up->setFixedSize(12, 9);
    up->setEnabled(index > 0);
    connect(up, &QToolButton::clicked, this, [this, index] { moveStep(index, -1); });
    QToolButton* down = makeSymbolButton(QStringLiteral("chevron.down"), 8, Tone::Tertiary, tr("Move down"));
    down->setObjectName(QStringLiteral("moveDown"));
    down->setFixedSize(12, 9);
    down->setEnabled(index < m_model.count() - 1);
    connect(down, &QToolButton::clicked, this, [this, index] { moveStep(index, 1); });
    moveColumn->addWidget(up);
    moveColumn->addWidget(down);
    headerRow->addWidget(moves);
    QToolButton* remove = makeSymbolButton(QStringLiteral("xmark.circle"), 12, Tone::Secondary, tr("Remove operation"));
    remove->setObjectName(QStringLiteral("removeStep"));
    connect(remove, &QToolButton::clicked, this, [this, index] { removeStep(index); });
    headerRow->addWidget(remove);
    column->addWidget(open.header);

    column->addWidget(stepEditor(index, kind, parts.sync));

    auto* result = new QWidget;
    auto* resultRow = rowLayout(result, {}, 4);
    resultRow->addWidget(new ToneLabel(QStringLiteral("→"), Tone::Tertiary, InspectorStyle::font(10)));
    parts.name = new ElidedText(Qt::ElideMiddle, InspectorStyle::font(10, QFont::Normal, true));
    resultRow->addWidget(parts.name, 1);
    column->addWidget(result);
    parts.widget = open.panel;
    return parts;
}

void RenameOperationsEditor::updatePreview()
{
    m_preview = m_model.preview(m_in.node->config(), m_in.now());
    const auto showName = [](ElidedText* label, const std::optional<QString>& name) {
        label->setText(name.value_or(QStringLiteral("—")));
        label->setColor([shown = name.has_value()](const QPalette& p) {
            return InspectorStyle::tone(shown ? Tone::Secondary : Tone::Tertiary, p);
        });
    };
    if (m_base.name)
        showName(m_base.name, m_preview.inputName);
    if (m_base.title)
        m_base.title->setText(RenameEditorModel::baseTitle(m_in.node->config()));
    for (int i = 0; i < m_cards.size(); ++i) {
        const CardParts& parts = m_cards.at(i);
        const bool failing = m_preview.isFailing(i);
        showName(parts.name, m_preview.nameAfter(i));
        parts.badge->setColor(failing ? SpecialStyle::orangeAt(1.0) : SpecialStyle::accentAt(1.0));
        const bool open = m_model.isExpanded(i);
        const SpecialStyle::ColorOf outline = failing ? SpecialStyle::orangeAt(0.5)
                                              : open  ? SpecialStyle::accentAt(0.5)
                                                      : SpecialStyle::fieldOutline();
        if (auto* panel = qobject_cast<RoundedPanel*>(parts.widget))
            panel->setOutline(outline);
        else if (auto* button = qobject_cast<PanelButton*>(parts.widget))
            button->setOutline(outline);
    }
    const bool ok = m_preview.outcome.has_value();
    m_result->setVisible(ok);
    m_failure->setVisible(!ok);
    if (ok)
        m_resultName->setText(*m_preview.outcome);
    else
        m_failureText->setText(m_preview.outcome.error().errorDescription());
    colourOutcome();
}

void RenameOperationsEditor::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The outcome's colours are set on its labels, so they are chosen again
    // when the appearance switches.
    if (event->type() == QEvent::PaletteChange && m_resultName && m_failureText)
        colourOutcome();
}

void RenameOperationsEditor::colourOutcome()
{
    if (m_preview.outcome.has_value()) {
        QPalette names = m_resultName->palette();
        names.setColor(QPalette::WindowText, adaptive(palette(), rgbUnit(0.09, 0.35, 0.17), rgbUnit(0.72, 0.89, 0.75)));
        m_resultName->setPalette(names);
        QPalette caption = m_resultCaption->palette();
        caption.setColor(QPalette::WindowText, adaptive(palette(), rgbUnit(0.13, 0.42, 0.22), rgbUnit(0.44, 0.68, 0.49)));
        m_resultCaption->setPalette(caption);
    } else {
        QPalette orange = m_failureText->palette();
        orange.setColor(QPalette::WindowText, InspectorStyle::tone(Tone::Orange, palette()));
        m_failureText->setPalette(orange);
    }
}
