#include "ui/inspector/nodepanel.h"

#include "catalog/nodetyperegistry.h"
#include "model/workflow.h"
#include "platform/desktopopener.h"
#include "ui/common/destructivecolors.h"
#include "ui/common/elidinglineedit.h"
#include "ui/common/iconmap.h"
#include "ui/common/lineclampedlabel.h"
#include "ui/common/toggleswitch.h"
#include "ui/editor/workflowviewmodel.h"
#include "ui/inspector-kit/inspectorstyle.h"
#include "ui/inspector/inspectorservices.h"
#include "ui/inspector/nodesections.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

using InspectorStyle::Tone;

// --- header ---

NodeHeaderView::NodeHeaderView(InspectorContext& context, WorkflowNodePtr node, QWidget* parent)
    : QWidget(parent), m_context(context), m_node(std::move(node))
{
    setObjectName(QStringLiteral("nodeHeader"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 16, 16);
    row->setSpacing(12);

    m_iconBox = new QWidget;
    m_iconBox->setFixedSize(40, 40);
    auto* iconLayout = new QHBoxLayout(m_iconBox);
    iconLayout->setContentsMargins(0, 0, 0, 0);
    m_icon = new SymbolView(QString(), 18, [this](const QPalette&) { return m_model.glyph; });
    m_icon->setBoxSize(QSize(40, 40));
    iconLayout->addWidget(m_icon);
    row->addWidget(m_iconBox);

    // The switch and the help button share the caption's line, so the name
    // below them has the header's whole width: beside them, a narrow panel
    // cut names as short as "Directory Changed" even at the smallest size.
    auto* names = new QVBoxLayout;
    names->setSpacing(3);
    auto* captionLine = new QHBoxLayout;
    captionLine->setSpacing(12);
    // Cut with "…" (whole in its tooltip) where the switch and the help
    // button leave it too little room: its whole width would make the
    // narrowest panel wider than its column and cut the panel's right edge.
    m_caption = new LineClampedLabel(1);
    m_caption->setObjectName(QStringLiteral("typeCaption"));
    m_caption->setFont(InspectorStyle::font(11));
    captionLine->addWidget(m_caption, 1);
    names->addLayout(captionLine);
    // Cut with "…" (whole in its tooltip) where even the smallest font
    // leaves it too long, until it is edited.
    m_name = new ElidingLineEdit;
    m_name->setObjectName(QStringLiteral("nodeName"));
    m_name->setPlaceholderText(tr("Node Name"));
    m_name->setAccessibleName(tr("Node Name"));
    m_name->setFrame(false);
    m_name->setFont(InspectorStyle::font(kNamePixels, QFont::DemiBold));
    m_name->installEventFilter(this);  // its width decides its font
    applyNameColors();
    names->addWidget(m_name);
    row->addLayout(names, 1);

    m_enable = new ToggleSwitch;
    m_enable->setObjectName(QStringLiteral("nodeEnabled"));
    m_enable->setAccessibleName(tr("Node enabled"));
    captionLine->addWidget(m_enable);

    m_help = new QToolButton;
    m_help->setObjectName(QStringLiteral("nodeHelp"));
    m_help->setAutoRaise(true);
    m_help->setIconSize(QSize(15, 15));
    m_help->setToolTip(tr("Open documentation for this node"));
    m_help->setAccessibleName(tr("Open documentation for this node"));
    captionLine->addWidget(m_help);

    WorkflowViewModel& model = *context.model;
    // Writes come only from the user's own signals; refresh() never writes.
    connect(m_name, &QLineEdit::textEdited, this, [this, &model](const QString& text) {
        model.setNodeCustomName(m_node->id(), text);
        fitName();
    });
    connect(m_enable, &QAbstractButton::clicked, this, [this, &model](bool on) {
        model.setNodeDisabled(m_node->id(), !on);
        model.refreshCanvas();
    });
    connect(m_help, &QToolButton::clicked, this, [this] {
        if (m_model.helpURL)
            m_context.services->opener().openUrl(*m_model.helpURL);
    });
    connect(m_node.get(), &WorkflowNode::customNameChanged, this, &NodeHeaderView::refresh);
    // The field shows the name the node took: a name of nothing but control
    // characters left the one it had.
    connect(m_name, &QLineEdit::editingFinished, this, &NodeHeaderView::refresh);
    connect(m_node.get(), &WorkflowNode::isDisabledChanged, this, &NodeHeaderView::refresh);
    connect(&model.workflow().types(), &NodeTypeRegistry::definitionsChanged, this, &NodeHeaderView::refresh);
    refresh();
}

void NodeHeaderView::refresh()
{
    m_model = nodeHeader(*m_node, m_context.model->workflow().types(), m_context.services->docs());
    m_iconBox->setVisible(m_model.knownType);
    m_icon->setSymbol(m_model.icon);
    m_icon->setSymbolOpacity(m_model.iconOpacity);
    m_iconBox->update();
    m_caption->setFullText(m_model.typeCaption);
    m_caption->setVisible(m_model.knownType);
    if (m_name->text() != m_model.nameText) {
        const QSignalBlocker blocker(m_name);
        const int caret = m_name->cursorPosition();
        m_name->setText(m_model.nameText);
        m_name->setCursorPosition(std::min(caret, int(m_model.nameText.size())));
        fitName();
    }
    {
        const QSignalBlocker blocker(m_enable);
        m_enable->setChecked(m_model.enabled);
    }
    m_enable->setToolTip(m_model.enableToolTip);
    m_help->setVisible(m_model.helpURL.has_value());
    m_help->setIcon(symbolIcon(QStringLiteral("questionmark.circle"), InspectorStyle::tone(Tone::Secondary, palette())));
    update();
}

bool NodeHeaderView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_name && event->type() == QEvent::Resize)
        fitName();
    return QWidget::eventFilter(watched, event);
}

void NodeHeaderView::fitName()
{
    const QString text = m_name->text().isEmpty() ? m_name->placeholderText() : m_name->text();
    // What a frameless line edit leaves for its text: its side margins and the caret.
    const int room = m_name->contentsRect().width() - 6;
    QFont font = InspectorStyle::font(kNamePixels, QFont::DemiBold);
    for (int pixels = kNamePixels; pixels > kSmallestNamePixels; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).horizontalAdvance(text) <= room)
            break;
        font.setPixelSize(pixels - 1);
    }
    if (font != m_name->font())
        m_name->setFont(font);
}

void NodeHeaderView::applyNameColors()
{
    // Plain style: no field of its own, the band shows through.
    QPalette colors = m_name->palette();
    colors.setColor(QPalette::Base, Qt::transparent);
    colors.setColor(QPalette::Text, InspectorStyle::tone(Tone::Primary, palette()));
    m_name->setPalette(colors);
    QPalette caption = m_caption->palette();
    caption.setColor(QPalette::WindowText, InspectorStyle::tone(Tone::Secondary, palette()));
    m_caption->setPalette(caption);
}

void NodeHeaderView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        applyNameColors();
        m_help->setIcon(symbolIcon(QStringLiteral("questionmark.circle"), InspectorStyle::tone(Tone::Secondary, palette())));
    }
}

void NodeHeaderView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor band = m_model.tint;
    band.setAlphaF(0.2f);
    painter.fillRect(rect(), band);
    if (!m_model.knownType)
        return;
    // The icon's tile, behind the symbol.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(m_model.iconOpacity);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_model.tint);
    painter.drawRoundedRect(QRectF(m_iconBox->geometry()), 10, 10);
}

// --- shared-flow banner ---

SharedFlowBanner::SharedFlowBanner(InspectorContext& context, QWidget* parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("sharedFlowBanner"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(10);
    auto* iconColumn = new QVBoxLayout;
    iconColumn->addWidget(new SymbolView(QStringLiteral("link.circle.fill"), 16, Tone::Accent));
    iconColumn->addStretch(1);
    row->addLayout(iconColumn);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    QFont title = InspectorStyle::font(13, QFont::Bold);
    texts->addWidget(new ToneLabel(tr("Editing a shared flow"), Tone::Primary, title));
    m_text = new ToneLabel(QString(), Tone::Secondary, InspectorStyle::font(11));
    m_text->setWordWrap(true);
    texts->addWidget(m_text);
    row->addLayout(texts, 1);
    connect(&context.model->workflow(), &Workflow::nameChanged, this, &SharedFlowBanner::refresh);
    refresh();
}

QString SharedFlowBanner::message() const
{
    return m_text->text();
}

void SharedFlowBanner::refresh()
{
    const QString name = m_context.model->workflow().name();
    m_text->setText(tr("Changes here change \u201C%1\u201D everywhere it's used.").arg(name));
    setAccessibleName(tr("Editing a shared flow. Changes here change %1 everywhere it is used.").arg(name));
}

void SharedFlowBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor accent = InspectorStyle::tone(Tone::Accent, palette());
    QColor fill = accent;
    fill.setAlphaF(0.14f);
    painter.fillRect(rect(), fill);
    painter.fillRect(QRect(0, 0, 3, height()), accent);
    const QColor line = InspectorStyle::primaryAt(0.12, palette());
    painter.fillRect(QRect(0, 0, width(), 1), line);
    painter.fillRect(QRect(0, height() - 1, width(), 1), line);
}

// --- status strip ---

StatusStripView::StatusStripView(InspectorContext& context, WorkflowNodePtr node, QWidget* parent)
    : QWidget(parent), m_context(context), m_node(std::move(node))
{
    setObjectName(QStringLiteral("statusStrip"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_banner = new QWidget;
    auto* row = new QHBoxLayout(m_banner);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    auto* iconColumn = new QVBoxLayout;
    iconColumn->setContentsMargins(0, 2, 0, 0);
    m_symbol = new SymbolView(QString(), 13, Tone::Secondary);
    iconColumn->addWidget(m_symbol);
    iconColumn->addStretch(1);
    row->addLayout(iconColumn);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    m_title = new ToneLabel(tr("Destructive action"), Tone::Primary, InspectorStyle::font(13, QFont::DemiBold));
    m_title->setObjectName(QStringLiteral("destructiveTitle"));
    texts->addWidget(m_title);
    m_message = new ToneLabel(QString(), Tone::Secondary, InspectorStyle::font(11));
    m_message->setObjectName(QStringLiteral("statusMessage"));
    m_message->setWordWrap(true);
    texts->addWidget(m_message);
    row->addLayout(texts, 1);
    outer->addWidget(m_banner);
    connect(m_node.get(), &WorkflowNode::isDisabledChanged, this, &StatusStripView::refresh);
    connect(m_node.get(), &WorkflowNode::configChanged, this, &StatusStripView::refresh);
    connect(&context.model->workflow().types(), &NodeTypeRegistry::definitionsChanged, this, &StatusStripView::refresh);
    refresh();
}

void StatusStripView::refresh()
{
    m_strip = statusStrip(*m_node, m_context.model->workflow().types());
    const bool divider = m_strip.kind == StatusStrip::Kind::Divider;
    m_banner->setVisible(!divider);
    setMinimumHeight(divider ? 1 : 0);
    setMaximumHeight(divider ? 1 : QWIDGETSIZE_MAX);
    if (divider) {
        setAccessibleName(QString());
        update();
        return;
    }
    const bool disabled = m_strip.kind == StatusStrip::Kind::Disabled;
    m_symbol->setSymbol(disabled ? QStringLiteral("slash.circle") : QStringLiteral("exclamationmark.triangle.fill"));
    if (disabled)
        m_symbol->setColor([](const QPalette& p) { return InspectorStyle::tone(Tone::Secondary, p); });
    else
        m_symbol->setColor([](const QPalette& p) { return DestructiveColor::red(p); });
    m_title->setVisible(!disabled);
    m_title->setStyleSheet(disabled ? QString() : QStringLiteral("color: %1;").arg(DestructiveColor::red(palette()).name()));
    m_message->setText(m_strip.message);
    setAccessibleName(disabled ? m_strip.message : tr("Destructive action") + QStringLiteral(". ") + m_strip.message);
    update();
}

void StatusStripView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    switch (m_strip.kind) {
    case StatusStrip::Kind::Divider:
        painter.fillRect(rect(), InspectorStyle::primaryAt(0.06, palette()));
        return;
    case StatusStrip::Kind::Disabled: {
        QColor fill(Qt::gray);
        fill.setAlphaF(0.08f);
        painter.fillRect(rect(), fill);
        QColor line(Qt::gray);
        line.setAlphaF(0.25f);
        painter.fillRect(QRect(0, 0, width(), 1), line);
        painter.fillRect(QRect(0, height() - 1, width(), 1), line);
        return;
    }
    case StatusStrip::Kind::Destructive:
        painter.fillRect(rect(), DestructiveColor::fill(palette()));
        painter.fillRect(QRect(0, 0, width(), 1), DestructiveColor::stroke(palette()));
        painter.fillRect(QRect(0, height() - 1, width(), 1), DestructiveColor::stroke(palette()));
        return;
    }
}

// --- panel ---

NodePanel::NodePanel(InspectorContext& context, WorkflowNodePtr node, QWidget* parent)
    : QWidget(parent), m_node(std::move(node))
{
    setObjectName(QStringLiteral("nodePanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new NodeHeaderView(context, m_node);
    column->addWidget(m_header);
    m_shared = new SharedFlowBanner(context);
    m_shared->setVisible(context.model->previewCacheFlowID().has_value());
    column->addWidget(m_shared);
    m_status = new StatusStripView(context, m_node);
    column->addWidget(m_status);
    m_sections = new NodeSectionsView(context, m_node);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(m_sections);
    column->addWidget(scroll, 1);
}
