#include "ui/builder/flowbuildercapsuleview.h"

#include "builder/flowbuilderservice.h"
#include "platform/desktopopener.h"
#include "platform/reducemotionprovider.h"
#include "ui/builder/cardmarkdown.h"
#include "ui/canvas/canvasdrop.h"
#include "ui/canvas/canvasactions.h"
#include "ui/canvas/canvasview.h"
#include "ui/common/fnodemark.h"
#include "ui/common/glasscard.h"
#include "ui/common/iconmap.h"
#include "ui/common/plainmenutext.h"
#include "ui/common/plaintooltip.h"
#include "ui/common/springcurve.h"
#include "ui/common/themecolor.h"
#include "ui/common/uitween.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDateTime>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <optional>

namespace {

QColor secondary(const QPalette& palette, double alpha = 0.55)
{
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(float(alpha));
    return color;
}

QFont sized(const QWidget* widget, double points, QFont::Weight weight = QFont::Normal)
{
    QFont font = widget->font();
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

// Text and symbols take their colour from the palette as it is when drawn:
// a tone is the opacity of the window text (1 primary, 0.55 secondary), a
// fixed colour stays. applyTones() resolves them under a widget.
constexpr double kPrimary = 1.0;
constexpr double kSecondary = 0.55;
const char* const kTone = "tone";
const char* const kFixed = "fixedColor";
const char* const kSymbol = "symbol";
const char* const kSymbolSize = "symbolSize";

QColor toneColor(const QWidget* widget, const QPalette& palette)
{
    const QVariant fixed = widget->property(kFixed);
    if (fixed.isValid())
        return fixed.value<QColor>();
    return secondary(palette, widget->property(kTone).toDouble());
}

void applyTones(QWidget* root, const QPalette& palette)
{
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : std::as_const(widgets)) {
        if (!widget->property(kTone).isValid() && !widget->property(kFixed).isValid())
            continue;
        const QColor color = toneColor(widget, palette);
        const QString symbol = widget->property(kSymbol).toString();
        if (auto* button = qobject_cast<QToolButton*>(widget); button && !symbol.isEmpty()) {
            button->setIcon(symbolIcon(symbol, color));
        } else if (auto* label = qobject_cast<QLabel*>(widget); label && !symbol.isEmpty()) {
            label->setPixmap(symbolPixmap(symbol, color, widget->property(kSymbolSize).toInt(), label->devicePixelRatioF()));
        } else {
            QPalette own = widget->palette();
            own.setColor(QPalette::WindowText, color);
            own.setColor(QPalette::Text, color);
            widget->setPalette(own);
        }
    }
}

QLabel* symbolLabel(const QString& symbol, int size, double tone, QWidget* parent = nullptr,
                    std::optional<QColor> fixed = std::nullopt)
{
    auto* label = new QLabel(parent);
    label->setProperty(kSymbol, symbol);
    label->setProperty(kSymbolSize, size);
    if (fixed)
        label->setProperty(kFixed, *fixed);
    else
        label->setProperty(kTone, tone);
    label->setPixmap(symbolPixmap(symbol, fixed.value_or(QColor(128, 128, 128)), size, label->devicePixelRatioF()));
    label->setFixedSize(size + 2, size + 2);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QLabel* textLabel(const QString& text, const QFont& font, double tone, QWidget* parent = nullptr)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setProperty(kTone, tone);
    return label;
}

// A line edit without frame or fill: only the text and the placeholder.
void makeBare(QLineEdit* field)
{
    field->setFrame(false);
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    field->setPalette(palette);
}

// Scroll areas over the material show it through.
void makeClear(QScrollArea* scroll)
{
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    if (QWidget* content = scroll->widget())
        content->setAutoFillBackground(false);
}

// A wrapping label as wide as its text needs, at most `maxWidth`.
void fitWidth(QLabel* label, int maxWidth)
{
    const QMargins margins = label->contentsMargins();
    const int inner = maxWidth - margins.left() - margins.right();
    const QRect bounds = QFontMetrics(label->font()).boundingRect(QRect(0, 0, inner, 100000), Qt::TextWordWrap,
                                                                  label->text());
    label->setFixedWidth(std::min(maxWidth, bounds.width() + margins.left() + margins.right() + 2));
}

QToolButton* glyphButton(const QString& symbol, int glyph, int frame, double tone, const QString& help,
                         std::optional<QColor> fixed = std::nullopt)
{
    auto* button = new QToolButton;
    button->setProperty(kSymbol, symbol);
    if (fixed)
        button->setProperty(kFixed, *fixed);
    else
        button->setProperty(kTone, tone);
    button->setAutoRaise(true);
    button->setIcon(symbolIcon(symbol, fixed.value_or(QColor(128, 128, 128))));
    button->setIconSize(QSize(glyph, glyph));
    button->setFixedSize(frame, frame);
    button->setToolTip(help);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    return button;
}

// A chip: text on the material in a rounded shape with a faint outline;
// `wraps` lets the text take as many lines as it needs at the given width.
// The text may come from the model: it is drawn as it stands, its "&" make
// no keyboard shortcut and its tooltip is never read as markup.
class ChipButton final : public QToolButton {
public:
    ChipButton(const QString& text, double radius, QMargins padding, double points, bool wraps)
        : m_label(text), m_radius(radius), m_padding(padding), m_wraps(wraps)
    {
        setText(plainMenuText(text));
        setFont(sized(this, points, QFont::Medium));
        setCursor(Qt::PointingHandCursor);
        setToolTip(plainToolTip(text));
        setSizePolicy(wraps ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    const QString& label() const { return m_label; }
    bool hasHeightForWidth() const override { return m_wraps; }
    int heightForWidth(int width) const override
    {
        const QRect bounds = fontMetrics().boundingRect(QRect(0, 0, width - m_padding.left() - m_padding.right(), 10000),
                                                        Qt::TextWordWrap | Qt::AlignLeft, m_label);
        return bounds.height() + m_padding.top() + m_padding.bottom();
    }
    QSize sizeHint() const override
    {
        const QSize text = fontMetrics().size(Qt::TextSingleLine, m_label);
        const int width = std::min(text.width(), m_wraps ? 452 : 520) + m_padding.left() + m_padding.right();
        return {width, m_wraps ? heightForWidth(width) : text.height() + m_padding.top() + m_padding.bottom()};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool dark = paletteIsDark(palette());
        QPainterPath shape;
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        const double radius = m_radius < 0 ? box.height() / 2 : m_radius;
        shape.addRoundedRect(box, radius, radius);
        QColor material = palette().color(QPalette::Base);
        material.setAlphaF(dark ? 0.55f : (underMouse() ? 0.95f : 0.8f));
        painter.fillPath(shape, material);
        painter.setPen(QPen(secondary(palette(), 0.10), 1));
        painter.drawPath(shape);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(font());
        const QRect inner = rect().marginsRemoved(m_padding);
        if (m_wraps)
            painter.drawText(inner, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, m_label);
        else
            painter.drawText(inner, Qt::AlignLeft | Qt::AlignVCenter,
                             fontMetrics().elidedText(m_label, Qt::ElideRight, inner.width()));
    }
    void enterEvent(QEnterEvent* event) override
    {
        update();
        QToolButton::enterEvent(event);
    }
    void leaveEvent(QEvent* event) override
    {
        update();
        QToolButton::leaveEvent(event);
    }

private:
    QString m_label;
    double m_radius;
    QMargins m_padding;
    bool m_wraps;
};

// The failure card: the material with an orange outline.
class OutlinedCard final : public GlassCard {
public:
    OutlinedCard(double radius, QColor outline) : GlassCard(radius), m_outline(std::move(outline)) { }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        GlassCard::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_outline, 1));
        painter.drawRoundedRect(QRectF(rect()).marginsRemoved(shadowMargins()).adjusted(0.5, 0.5, -0.5, -0.5),
                                cornerRadius(), cornerRadius());
    }

private:
    QColor m_outline;
};

// The text as it fits on at most two lines of `width`, the second elided.
QString twoLines(const QString& text, const QFont& font, int width)
{
    const QFontMetrics metrics(font);
    QTextLayout layout(text, font);
    layout.beginLayout();
    QString shown;
    for (int line = 0; line < 2; ++line) {
        QTextLine textLine = layout.createLine();
        if (!textLine.isValid())
            break;
        textLine.setLineWidth(width);
        const QString piece = text.mid(textLine.textStart(), textLine.textLength());
        const bool last = line == 1 && textLine.textStart() + textLine.textLength() < text.size();
        shown += last ? metrics.elidedText(text.mid(textLine.textStart()), Qt::ElideRight, width) : piece;
    }
    layout.endLayout();
    return shown.trimmed();
}

// One narration line: secondary text on the material in a capsule.
class NarrationBubble final : public QLabel {
public:
    explicit NarrationBubble(const QString& text)
    {
        setTextFormat(Qt::PlainText);
        setFont(sized(this, 12, QFont::Medium));
        setWordWrap(true);
        setAlignment(Qt::AlignCenter);
        setContentsMargins(14, 8, 14, 8);
        setProperty(kTone, 0.7);
        setText(twoLines(text, font(), FlowBuilderCapsuleView::kColumnWidth - 28));
        fitWidth(this, FlowBuilderCapsuleView::kColumnWidth);
        setFixedHeight(heightForWidth(width()));
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor material = palette().color(QPalette::Base);
        material.setAlphaF(paletteIsDark(palette()) ? 0.6f : 0.82f);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.fillPath(shape, material);
        painter.end();
        QLabel::paintEvent(event);
    }
};

// The checklist button's face: the symbol with the state dot at its corner.
class ChecklistButton final : public QToolButton {
public:
    std::function<AttentionState()> state;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QToolButton::paintEvent(event);
        if (!state)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor colors[] = {QColor(255, 59, 48), QColor(255, 149, 0), QColor(52, 199, 89)};
        const QRectF dot(width() - 7 + 1 - 1, 1, 7, 7);
        painter.setBrush(colors[int(state())]);
        painter.setPen(QPen(QColor(0, 0, 0, 51), 0.5));
        painter.drawEllipse(dot);
    }
};

QWidget* clearWidget()
{
    auto* widget = new QWidget;
    widget->setAttribute(Qt::WA_TranslucentBackground);
    return widget;
}

} // namespace

// --- shimmer ---

ShimmerLabel::ShimmerLabel(QWidget* parent) : QWidget(parent)
{
    setFont(sized(this, 13, QFont::Medium));
    m_timer.setInterval(34); // at most 30 redraws a second
    connect(&m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void ShimmerLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    updateGeometry();
    update();
}

void ShimmerLabel::setShimmering(bool shimmering)
{
    m_wanted = shimmering;
    if (shimmering && isVisible())
        m_timer.start();
    else
        m_timer.stop();
    update();
}

void ShimmerLabel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_wanted)
        m_timer.start();
}

void ShimmerLabel::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_timer.stop();
}

QSize ShimmerLabel::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(m_text) + 2, fontMetrics().height()};
}

void ShimmerLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font());
    const QString shown = fontMetrics().elidedText(m_text, Qt::ElideRight, width());
    if (!m_wanted) {
        painter.setPen(secondary(palette()));
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
        return;
    }
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    const double seconds = double(reference.msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0;
    const int textWidth = std::min(width(), fontMetrics().horizontalAdvance(shown));
    QLinearGradient gradient(0, 0, std::max(1, textWidth), 0);
    gradient.setStops(BuilderCapsuleModel::shimmerGradient(BuilderCapsuleModel::shimmerPhase(seconds)));
    painter.setPen(QPen(QBrush(gradient), 1));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shown);
}

// --- checklist ---

FlowBuilderChecklistView::FlowBuilderChecklistView(BuilderCapsuleModel& model, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), m_model(model)
{
    setAttribute(Qt::WA_TranslucentBackground, false);
    setAutoFillBackground(true);
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 14, 16, 10);
    header->addWidget(textLabel(QStringLiteral("Review checklist"), sized(this, 13, QFont::DemiBold), kPrimary));
    header->addStretch(1);
    m_summary = textLabel(QString(), sized(this, 11), kSecondary);
    header->addWidget(m_summary);
    column->addLayout(header);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: rgba(128,128,128,0.35);"));
    column->addWidget(divider);

    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setMaximumHeight(kMaxScrollHeight);
    column->addWidget(m_scroll);

    m_footer = new QWidget;
    auto* footerColumn = new QVBoxLayout(m_footer);
    footerColumn->setContentsMargins(0, 0, 0, 0);
    footerColumn->setSpacing(0);
    auto* footerLine = new QFrame;
    footerLine->setFrameShape(QFrame::HLine);
    footerLine->setStyleSheet(QStringLiteral("color: rgba(128,128,128,0.35);"));
    footerColumn->addWidget(footerLine);
    auto* footerRow = new QHBoxLayout;
    footerRow->setContentsMargins(16, 10, 16, 10);
    footerRow->setSpacing(8);
    footerRow->addWidget(symbolLabel(QStringLiteral("lock.fill"), 10, kSecondary));
    auto* footerText = textLabel(BuilderCapsuleModel::blockingFooterText(), sized(this, 11), kSecondary);
    footerText->setWordWrap(true);
    footerRow->addWidget(footerText, 1);
    footerColumn->addLayout(footerRow);
    column->addWidget(m_footer);
    rebuild();
}

void FlowBuilderChecklistView::rebuild()
{
    const BuilderCapsuleModel::ChecklistGroups groups = m_model.checklistGroups();
    m_summary->setText(groups.summary);
    m_rows = new QWidget;
    auto* stack = new QVBoxLayout(m_rows);
    stack->setContentsMargins(16, 16, 16, 16);
    stack->setSpacing(14);
    const QColor colors[] = {QColor(255, 59, 48), QColor(255, 149, 0), QColor(52, 199, 89)};
    const auto group = [&](const QString& title, const QList<AttentionItem>& items) {
        if (items.isEmpty())
            return;
        auto* box = new QVBoxLayout;
        box->setSpacing(8);
        box->addWidget(textLabel(title.toUpper(), sized(this, 11, QFont::DemiBold), kSecondary));
        for (const AttentionItem& item : items) {
            auto* row = new QHBoxLayout;
            row->setSpacing(10);
            auto* dot = new QLabel;
            QPixmap pixmap(QSize(8, 8) * devicePixelRatioF());
            pixmap.setDevicePixelRatio(devicePixelRatioF());
            pixmap.fill(Qt::transparent);
            {
                QPainter painter(&pixmap);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setPen(Qt::NoPen);
                painter.setBrush(colors[int(item.state)]);
                painter.drawEllipse(QRectF(0, 0, 8, 8));
            }
            dot->setPixmap(pixmap);
            dot->setContentsMargins(0, 4, 0, 0);
            row->addWidget(dot, 0, Qt::AlignTop);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(2);
            auto* titleRow = new QHBoxLayout;
            titleRow->setSpacing(4);
            titleRow->addWidget(textLabel(item.displayName, sized(this, 12, QFont::Medium), kPrimary));
            if (item.configKey) {
                QFont mono = sized(this, 11);
                mono.setFamily(QStringLiteral("monospace"));
                mono.setStyleHint(QFont::Monospace);
                titleRow->addWidget(textLabel(QStringLiteral("· ") + *item.configKey, mono, kSecondary));
            }
            titleRow->addStretch(1);
            texts->addLayout(titleRow);
            if (item.state != AttentionState::Green) {
                auto* message = textLabel(item.message, sized(this, 11), kSecondary);
                message->setWordWrap(true);
                texts->addWidget(message);
            }
            row->addLayout(texts, 1);
            if (item.state != AttentionState::Green) {
                row->addSpacing(8);
                auto* review = new QToolButton;
                review->setText(QStringLiteral("Review"));
                review->setFont(sized(this, 11));
                review->setObjectName(QStringLiteral("review"));
                connect(review, &QToolButton::clicked, this, [this, item] {
                    m_model.review(item);
                    hide();
                });
                row->addWidget(review, 0, Qt::AlignTop);
            }
            box->addLayout(row);
        }
        stack->addLayout(box);
    };
    group(QStringLiteral("Needs you"), groups.red);
    group(QStringLiteral("Verify"), groups.amber);
    group(QStringLiteral("Ready"), groups.green);
    stack->addStretch(1);
    const int rowsWidth = kWidth - m_scroll->verticalScrollBar()->sizeHint().width();
    m_rows->setFixedWidth(rowsWidth);
    m_scroll->setWidget(m_rows);
    makeClear(m_scroll);
    applyTones(this, palette());
    stack->activate();
    const int rowsHeight = stack->hasHeightForWidth() ? stack->totalHeightForWidth(rowsWidth) : m_rows->sizeHint().height();
    m_rows->setFixedHeight(rowsHeight);
    m_scroll->setFixedHeight(std::min(kMaxScrollHeight, rowsHeight));
    m_footer->setVisible(groups.blocking);
    adjustSize();
}

void FlowBuilderChecklistView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyTones(this, palette());
}

void FlowBuilderChecklistView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_model.setShowChecklist(false);
}

void FlowBuilderChecklistView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ThemeColor::panelBackground(palette()));
    painter.setPen(ThemeColor::border(palette()));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

// --- capsule ---

FlowBuilderCapsuleView::FlowBuilderCapsuleView(FlowBuilderService& service, CanvasViewModel& canvasVM,
                                               std::function<CanvasView*()> canvasView, Dependencies dependencies,
                                               QWidget* parent)
    : QWidget(parent)
    , m_model(std::make_unique<BuilderCapsuleModel>(service, canvasVM, canvasView, *dependencies.preferences,
                                                    dependencies.clock))
    , m_deps(std::move(dependencies))
    , m_canvasView(std::move(canvasView))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_morph = std::make_unique<UiTween>(m_deps.clock, [this](double progress) {
        m_morphProgress = progress;
        if (!m_morph->isRunning())
            m_morphing = nullptr;
        place();
    });
    buildPrompt();
    buildCards();
    buildHistory();
    buildBar();
    m_checklist = new FlowBuilderChecklistView(*m_model, this);
    m_checklist->hide();
    m_promptField->installEventFilter(this);
    m_barField->installEventFilter(this);
    // Every piece starts hidden on purpose, so that only the updates below
    // show what the state asks for.
    for (QWidget* piece : {static_cast<QWidget*>(m_prompt), static_cast<QWidget*>(m_bar), m_narration,
                           static_cast<QWidget*>(m_questionCard), static_cast<QWidget*>(m_replyCard),
                           static_cast<QWidget*>(m_failureCard), static_cast<QWidget*>(m_smallModelCard),
                           static_cast<QWidget*>(m_historyPanel)})
        piece->hide();
    for (QToolButton* chip : std::as_const(m_chips))
        chip->hide();

    BuilderCapsuleModel& model = *m_model;
    connect(&model, &BuilderCapsuleModel::layoutChanged, this, &FlowBuilderCapsuleView::updateLayoutMode);
    connect(&model, &BuilderCapsuleModel::inputTextChanged, this, &FlowBuilderCapsuleView::updateInput);
    connect(&model, &BuilderCapsuleModel::barChanged, this, &FlowBuilderCapsuleView::updateBar);
    connect(&model, &BuilderCapsuleModel::cardsChanged, this, &FlowBuilderCapsuleView::updateCards);
    connect(&model, &BuilderCapsuleModel::bubblesChanged, this, &FlowBuilderCapsuleView::updateBubbles);
    connect(&model, &BuilderCapsuleModel::showHistoryChanged, this, &FlowBuilderCapsuleView::updateHistory);
    connect(&model, &BuilderCapsuleModel::historyChanged, this, &FlowBuilderCapsuleView::updateHistoryRows);
    connect(&model, &BuilderCapsuleModel::showChecklistChanged, this, &FlowBuilderCapsuleView::updateChecklist);
    connect(&model, &BuilderCapsuleModel::attentionChanged, this, [this] {
        m_checklistButton->update();
        if (m_checklist->isVisible())
            m_checklist->rebuild();
    });
    if (m_deps.reduceMotion)
        connect(m_deps.reduceMotion, &ReduceMotionProvider::reduceMotionChanged, this, &FlowBuilderCapsuleView::updateBar);

    m_fresh = model.isFreshStart();
    applyTones(this, palette());
    updateInput();
    updateBar();
    updateCards();
    updateBubbles();
    updateHistory();
    updateLayoutMode();
}

FlowBuilderCapsuleView::~FlowBuilderCapsuleView()
{
    // The tweens call back into the view: they go before its pieces.
    m_morph.reset();
    m_pieces.clear();
    m_bubbles.clear();
}

bool FlowBuilderCapsuleView::reduceMotion() const
{
    return m_deps.reduceMotion && m_deps.reduceMotion->reduceMotion();
}

void FlowBuilderCapsuleView::buildPrompt()
{
    m_prompt = new GlassCard(28, false, this);
    auto* row = new QHBoxLayout(m_prompt);
    row->setContentsMargins(20, 16, 20, 16);
    row->setSpacing(12);
    row->addWidget(symbolLabel(QStringLiteral("sparkles"), 16, kSecondary));
    m_promptField = new QLineEdit;
    makeBare(m_promptField);
    m_promptField->setFont(sized(this, 15));
    m_promptField->setPlaceholderText(BuilderCapsuleModel::centredPlaceholder());
    m_promptField->setAttribute(Qt::WA_MacShowFocusRect, false);
    row->addWidget(m_promptField, 1);
    m_promptSend = glyphButton(QStringLiteral("arrow.up.circle.fill"), 22, 26, kSecondary, QStringLiteral("Build with AI"));
    row->addWidget(m_promptSend);
    m_prompt->setFixedWidth(kPromptWidth + GlassCard::shadowMargins().left() + GlassCard::shadowMargins().right());
    m_prompt->adjustSize();

    connect(m_promptField, &QLineEdit::textEdited, m_model.get(), &BuilderCapsuleModel::setInputText);
    connect(m_promptField, &QLineEdit::returnPressed, m_model.get(), &BuilderCapsuleModel::submitInput);
    connect(m_promptSend, &QToolButton::clicked, m_model.get(), &BuilderCapsuleModel::submitInput);

    for (const QString& suggestion : BuilderCapsuleModel::suggestions()) {
        auto* chip = new ChipButton(suggestion, -1, QMargins(14, 8, 14, 8), 12, false);
        chip->setParent(this);
        chip->adjustSize();
        connect(chip, &QToolButton::clicked, m_model.get(), [this, suggestion] { m_model->send(suggestion); });
        m_chips << chip;
    }
}

void FlowBuilderCapsuleView::buildBar()
{
    m_bar = new GlassCard(22, false, this);
    auto* row = new QHBoxLayout(m_bar);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    m_historyButton = glyphButton(QStringLiteral("clock.arrow.circlepath"), 14, 24, kSecondary,
                                  QStringLiteral("Conversation history"));
    connect(m_historyButton, &QToolButton::clicked, m_model.get(), &BuilderCapsuleModel::toggleHistory);
    row->addWidget(m_historyButton);

    auto* checklist = new ChecklistButton;
    checklist->state = [this] { return m_model->overallChecklistState(); };
    checklist->setAutoRaise(true);
    checklist->setProperty(kSymbol, QStringLiteral("checklist"));
    checklist->setProperty(kTone, kSecondary);
    checklist->setIconSize(QSize(13, 13));
    checklist->setFixedSize(24, 24);
    checklist->setToolTip(QStringLiteral("Review checklist"));
    checklist->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    m_checklistButton = checklist;
    connect(m_checklistButton, &QToolButton::clicked, m_model.get(),
            [this] { m_model->setShowChecklist(!m_model->showChecklist()); });
    row->addWidget(m_checklistButton);

    m_barStack = new QStackedWidget;
    auto* typing = clearWidget();
    auto* typingRow = new QHBoxLayout(typing);
    typingRow->setContentsMargins(0, 0, 0, 0);
    typingRow->setSpacing(12);
    m_barField = new QLineEdit;
    makeBare(m_barField);
    m_barField->setFont(sized(this, 13));
    typingRow->addWidget(m_barField, 1);
    m_barSend = glyphButton(QStringLiteral("arrow.up.circle.fill"), 20, 24, kSecondary, QStringLiteral("Build with AI"));
    typingRow->addWidget(m_barSend);
    m_barStack->addWidget(typing);

    auto* working = clearWidget();
    auto* workingRow = new QHBoxLayout(working);
    workingRow->setContentsMargins(0, 0, 0, 0);
    workingRow->setSpacing(8);
    m_mark = new FNodeMark(16, true, m_deps.clock);
    workingRow->addWidget(m_mark);
    m_status = new ShimmerLabel;
    workingRow->addWidget(m_status, 1);
    m_barStack->addWidget(working);
    m_barStack->setFixedHeight(24);
    row->addWidget(m_barStack, 1);
    m_bar->setFixedWidth(kColumnWidth + GlassCard::shadowMargins().left() + GlassCard::shadowMargins().right());
    m_bar->adjustSize();

    connect(m_barField, &QLineEdit::textEdited, m_model.get(), &BuilderCapsuleModel::setInputText);
    connect(m_barField, &QLineEdit::returnPressed, m_model.get(), &BuilderCapsuleModel::submitInput);
    connect(m_barSend, &QToolButton::clicked, m_model.get(), &BuilderCapsuleModel::submitInput);
}

void FlowBuilderCapsuleView::buildCards()
{
    const int cardWidth = kColumnWidth + GlassCard::shadowMargins().left() + GlassCard::shadowMargins().right();
    // The bubbles are placed by hand, so each can slide to its new place.
    m_narration = clearWidget();
    m_narration->setParent(this);
    m_narration->setFixedWidth(kColumnWidth);
    m_narration->hide();

    // Question: the line and, when there are some, the quick replies.
    m_questionCard = new GlassCard(14, false, this);
    m_questionCard->setFixedWidth(cardWidth);
    auto* question = new QVBoxLayout(m_questionCard);
    question->setContentsMargins(16, 14, 16, 14);
    question->setSpacing(12);
    auto* questionRow = new QHBoxLayout;
    questionRow->setSpacing(10);
    auto* questionIcon = symbolLabel(QStringLiteral("questionmark.bubble"), 13, kSecondary);
    questionIcon->setContentsMargins(0, 1, 0, 0);
    questionRow->addWidget(questionIcon, 0, Qt::AlignTop);
    m_questionText = new QLabel;
    m_questionText->setWordWrap(true);
    m_questionText->setTextFormat(Qt::RichText);
    m_questionText->setFont(sized(this, 13));
    m_questionText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    m_questionText->setOpenExternalLinks(false);
    connect(m_questionText, &QLabel::linkActivated, this, &FlowBuilderCapsuleView::openLink);
    questionRow->addWidget(m_questionText, 1);
    question->addLayout(questionRow);
    m_quickReplyColumn = clearWidget();
    auto* replies = new QVBoxLayout(m_quickReplyColumn);
    replies->setContentsMargins(0, 0, 0, 0);
    replies->setSpacing(6);
    question->addWidget(m_quickReplyColumn);

    // Reply.
    m_replyCard = new GlassCard(14, false, this);
    m_replyCard->setFixedWidth(cardWidth);
    auto* reply = new QHBoxLayout(m_replyCard);
    reply->setContentsMargins(16, 14, 16, 14);
    reply->setSpacing(10);
    auto* replyIcon = symbolLabel(QStringLiteral("text.bubble"), 13, kSecondary);
    replyIcon->setContentsMargins(0, 1, 0, 0);
    reply->addWidget(replyIcon, 0, Qt::AlignTop);
    m_replyText = new QLabel;
    m_replyText->setWordWrap(true);
    m_replyText->setTextFormat(Qt::RichText);
    m_replyText->setFont(sized(this, 13));
    m_replyText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    m_replyText->setOpenExternalLinks(false);
    connect(m_replyText, &QLabel::linkActivated, this, &FlowBuilderCapsuleView::openLink);
    reply->addWidget(m_replyText, 1);

    // Failure: header, the plan to follow by hand, the first error.
    QColor orange(255, 149, 0);
    QColor outline = orange;
    outline.setAlphaF(0.4f);
    m_failureCard = new OutlinedCard(14, outline);
    m_failureCard->setParent(this);
    m_failureCard->setFixedWidth(cardWidth);
    auto* failure = new QVBoxLayout(m_failureCard);
    failure->setContentsMargins(16, 14, 16, 14);
    failure->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(symbolLabel(QStringLiteral("exclamationmark.triangle.fill"), 12, kPrimary, nullptr, orange), 0, Qt::AlignVCenter);
    m_failureTitle = textLabel(QString(), sized(this, 12, QFont::DemiBold), kPrimary);
    m_failureTitle->setWordWrap(true);
    header->addWidget(m_failureTitle, 1);
    header->addSpacing(8);
    auto* dismissFailure = glyphButton(QStringLiteral("xmark"), 9, 18, kSecondary, QStringLiteral("Dismiss"));
    dismissFailure->setObjectName(QStringLiteral("dismissFailure"));
    connect(dismissFailure, &QToolButton::clicked, this, [this] {
        if (m_failureTurnID)
            m_model->dismissFailure(*m_failureTurnID);
    });
    header->addWidget(dismissFailure);
    failure->addLayout(header);
    m_failurePlanScroll = new QScrollArea;
    m_failurePlanScroll->setFrameShape(QFrame::NoFrame);
    m_failurePlanScroll->setWidgetResizable(true);
    m_failurePlanScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_failurePlanScroll->setMaximumHeight(160);
    m_failurePlan = textLabel(QString(), sized(this, 12), kPrimary);
    m_failurePlan->setWordWrap(true);
    m_failurePlan->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_failurePlan->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_failurePlan->setAutoFillBackground(false);
    m_failurePlanScroll->setWidget(m_failurePlan);
    makeClear(m_failurePlanScroll);
    failure->addWidget(m_failurePlanScroll);
    m_failureError = textLabel(QString(), sized(this, 11), kSecondary);
    m_failureError->setWordWrap(true);
    m_failureError->setMaximumHeight(QFontMetrics(m_failureError->font()).lineSpacing() * 2 + 2);
    failure->addWidget(m_failureError);

    // Small-model notice.
    m_smallModelCard = new GlassCard(12, false, this);
    m_smallModelCard->setFixedWidth(cardWidth);
    auto* note = new QHBoxLayout(m_smallModelCard);
    note->setContentsMargins(16, 10, 16, 10);
    note->setSpacing(10);
    note->addWidget(symbolLabel(QStringLiteral("info.circle"), 12, kSecondary));
    auto* noteText = textLabel(BuilderCapsuleModel::smallModelNoteText(), sized(this, 12), kSecondary);
    noteText->setWordWrap(true);
    note->addWidget(noteText, 1);
    note->addSpacing(8);
    auto* dismissNote = glyphButton(QStringLiteral("xmark"), 9, 18, kSecondary, QStringLiteral("Dismiss"));
    dismissNote->setObjectName(QStringLiteral("dismissSmallModel"));
    connect(dismissNote, &QToolButton::clicked, m_model.get(), &BuilderCapsuleModel::dismissSmallModelNote);
    note->addWidget(dismissNote);
}

void FlowBuilderCapsuleView::buildHistory()
{
    m_historyPanel = new GlassCard(14, false, this);
    m_historyPanel->setFixedWidth(kColumnWidth + GlassCard::shadowMargins().left() + GlassCard::shadowMargins().right());
    auto* column = new QVBoxLayout(m_historyPanel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 16, 10);
    header->addWidget(textLabel(QStringLiteral("Conversation"), sized(this, 12, QFont::DemiBold), kSecondary));
    header->addStretch(1);
    auto* close = glyphButton(QStringLiteral("xmark.circle.fill"), 13, 18, kSecondary,
                              QStringLiteral("Close history"));
    close->setObjectName(QStringLiteral("closeHistory"));
    connect(close, &QToolButton::clicked, m_model.get(), &BuilderCapsuleModel::closeHistory);
    header->addWidget(close);
    column->addLayout(header);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: rgba(128,128,128,0.3);"));
    column->addWidget(divider);
    m_historyScroll = new QScrollArea;
    m_historyScroll->setFrameShape(QFrame::NoFrame);
    m_historyScroll->setWidgetResizable(true);
    m_historyScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_historyScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_historyList = new QWidget;
    m_historyRows = new QVBoxLayout(m_historyList);
    m_historyRows->setContentsMargins(16, 16, 16, 16);
    m_historyRows->setSpacing(10);
    m_historyRows->addStretch(1);
    m_historyScroll->setWidget(m_historyList);
    makeClear(m_historyScroll);
    column->addWidget(m_historyScroll, 1);
    m_historyPanel->hide();
}

// --- motion state ---

struct FlowBuilderCapsuleView::PieceMotion {
    std::unique_ptr<UiTween> tween;            // progress: 0 gone, 1 in place
    QPointer<QGraphicsOpacityEffect> effect;   // only while it moves
    double progress = 1;
    bool leaving = false;
    bool rises = true;
    std::optional<QPoint> place;               // where the column puts it
};

struct FlowBuilderCapsuleView::BubbleMotion {
    QPointer<QLabel> bubble;
    QPointer<QGraphicsOpacityEffect> effect;
    std::unique_ptr<UiTween> fade;   // 0 gone, 1 shown
    std::unique_ptr<UiTween> slide;  // the bubble's bottom edge above the stack's
    double shown = 1;
    double lift = 0;
    std::optional<double> liftTarget;
    bool leaving = false;
    bool gone = false;
};

// --- updates ---

void FlowBuilderCapsuleView::updateLayoutMode()
{
    const bool fresh = m_model->isFreshStart();
    const QRect from = (m_fresh ? static_cast<QWidget*>(m_prompt) : m_bar)->geometry();
    const bool changed = fresh != m_fresh;
    m_fresh = fresh;
    // One capsule shape travels: the one arriving starts where the other was.
    m_prompt->setVisible(fresh);
    m_bar->setVisible(!fresh);
    for (QToolButton* chip : std::as_const(m_chips)) {
        if (fresh)
            enter(chip, false);
        else
            leave(chip, false);
    }
    updateCards();
    updateBubbles();
    if (changed && isVisible())
        morphCapsule(from);
    else
        place();
    // A flow emptied by deleting its last node keeps the keyboard where it
    // was (the canvas), so Ctrl+Z there puts the node back; the prompt takes
    // the keyboard only when nothing else in the window holds it.
    const QWidget* focused = QApplication::focusWidget();
    const bool keyboardElsewhere = focused && focused->window() == window() && !isAncestorOf(focused);
    if (fresh && isVisible() && !keyboardElsewhere)
        m_promptField->setFocus();
}

void FlowBuilderCapsuleView::updateInput()
{
    const QString& text = m_model->inputText();
    for (QLineEdit* field : {m_promptField, m_barField})
        if (field->text() != text)
            field->setText(text);
    const bool canSend = m_model->canSend();
    const QColor on = palette().color(QPalette::Highlight);
    const QColor off = secondary(palette(), 0.3);
    for (QToolButton* send : {m_promptSend, m_barSend}) {
        send->setProperty(kTone, QVariant());
        send->setEnabled(canSend);
        send->setIcon(symbolIcon(QStringLiteral("arrow.up.circle.fill"), canSend ? on : off));
    }
}

void FlowBuilderCapsuleView::updateBar()
{
    const bool working = m_model->isGenerating();
    m_barStack->setCurrentIndex(working ? 1 : 0);
    m_barField->setPlaceholderText(m_model->inputPlaceholder());
    m_status->setText(m_model->workingStatusText());
    m_status->setShimmering(working && !reduceMotion());
    m_mark->setPulsing(working);
    m_historyButton->setEnabled(m_model->historyButtonEnabled());
    m_checklistButton->setVisible(m_model->showsChecklistButton());
    m_checklistButton->update();
    updateInput();
}

void FlowBuilderCapsuleView::updateCards()
{
    const bool docked = !m_fresh;
    const bool history = m_model->showHistory();
    ChatSession& chat = m_model->session();
    const auto show = [this](QWidget* card, bool visible) {
        if (visible)
            enter(card, true);
        else
            leave(card, true);
    };

    const std::optional<AskPayload>& question = chat.pendingQuestion();
    if (question) {
        m_questionText->setText(CardMarkdown::richText(question->message));
        QStringList shown;
        for (QToolButton* button : std::as_const(m_quickReplies))
            shown << static_cast<ChipButton*>(button)->label();
        if (shown != question->quickReplies) {
            qDeleteAll(m_quickReplies);
            m_quickReplies.clear();
            for (const QString& text : question->quickReplies) {
                auto* button = new ChipButton(text, 10, QMargins(14, 9, 14, 9), 13, true);
                connect(button, &QToolButton::clicked, m_model.get(), [this, text] { m_model->send(text); });
                m_quickReplyColumn->layout()->addWidget(button);
                button->show();
                m_quickReplies << button;
            }
        }
        m_quickReplyColumn->setVisible(!question->quickReplies.isEmpty());
    }
    show(m_questionCard, docked && !history && question.has_value());

    if (chat.pendingReply())
        m_replyText->setText(CardMarkdown::richText(*chat.pendingReply()));
    show(m_replyCard, docked && !history && chat.pendingReply().has_value());

    const std::optional<ChatTurn> failed = m_model->visibleFailureTurn();
    if (failed) {
        const auto& result = std::get<TurnResult::Failure>(failed->result->value);
        m_failureTurnID = failed->id;
        const QString plan = result.plan.trimmed();
        m_failureTitle->setText(BuilderCapsuleModel::failureTitle(plan));
        m_failurePlan->setText(plan);
        m_failurePlanScroll->setVisible(!plan.isEmpty());
        // At most two lines, cut at a word with an ellipsis: a label held to
        // two lines' height would centre a longer text and clip it at both
        // ends.
        const QString error = result.errors.isEmpty() ? QString() : result.errors.first();
        m_failureError->setText(twoLines(error, m_failureError->font(), kColumnWidth - 36));
        m_failureError->setToolTip(plainToolTip(error));
        m_failureError->setVisible(!result.errors.isEmpty());
        if (!plan.isEmpty()) {
            m_failurePlan->setFixedWidth(kColumnWidth - 32 - 4);
            m_failurePlan->adjustSize();
            m_failurePlanScroll->setFixedHeight(std::min(160, m_failurePlan->heightForWidth(kColumnWidth - 36) + 2));
        }
    } else {
        m_failureTurnID.reset();
    }
    show(m_failureCard, docked && !history && failed.has_value());
    show(m_smallModelCard, docked && !history && m_model->showsSmallModelNote());
    place();
}

void FlowBuilderCapsuleView::updateBubbles()
{
    // Bubbles whose fading ended go now (never from inside their own tween).
    for (auto it = m_bubbles.begin(); it != m_bubbles.end();) {
        if (!it->second->gone) {
            ++it;
            continue;
        }
        if (it->second->bubble)
            it->second->bubble->deleteLater();
        m_bubbleOrder.removeOne(it->first);
        it = m_bubbles.erase(it);
    }

    const bool docked = !m_fresh && !m_model->showHistory();
    const QList<NarrationLine> lines = docked ? m_model->visibleBubbles() : QList<NarrationLine>();
    QSet<QUuid> wanted;
    for (const NarrationLine& line : lines)
        wanted.insert(line.id);
    const bool animate = docked && isVisible();
    const QEasingCurve curve = SpringCurve::capsuleCurve(reduceMotion());
    for (const QUuid& id : std::as_const(m_bubbleOrder)) {
        BubbleMotion& motion = *m_bubbles.at(id);
        if (motion.leaving || wanted.contains(id))
            continue;
        motion.leaving = true;
        // Going bubbles fade where they are; without motion they go at once.
        if (animate && !motion.effect && motion.bubble) {
            motion.effect = new QGraphicsOpacityEffect(motion.bubble);
            motion.effect->setOpacity(std::clamp(motion.shown, 0.0, 1.0));
            motion.bubble->setGraphicsEffect(motion.effect);
        }
        motion.fade->start(motion.shown, 0, animate ? motionSeconds() : 0, curve);
    }
    for (const NarrationLine& line : lines) {
        if (m_bubbles.count(line.id))
            continue;
        auto motion = std::make_unique<BubbleMotion>();
        auto* bubble = new NarrationBubble(line.text);
        bubble->setParent(m_narration);
        applyTones(bubble, palette());
        bubble->show();
        motion->bubble = bubble;
        const QUuid id = line.id;
        motion->fade = std::make_unique<UiTween>(m_deps.clock, [this, id](double value) {
            BubbleMotion& self = *m_bubbles.at(id);
            self.shown = value;
            stepBubble(id);
        });
        motion->slide = std::make_unique<UiTween>(m_deps.clock, [this, id](double value) {
            m_bubbles.at(id)->lift = value;
            place();
        });
        if (animate) {
            motion->shown = 0;
            motion->effect = new QGraphicsOpacityEffect(bubble);
            motion->effect->setOpacity(0);
            bubble->setGraphicsEffect(motion->effect);
        }
        BubbleMotion& placed = *motion;
        m_bubbles.emplace(id, std::move(motion));
        m_bubbleOrder.append(id);
        if (animate)
            placed.fade->start(0, 1, motionSeconds(), curve);
    }
    layOutBubbles();
}

void FlowBuilderCapsuleView::stepBubble(const QUuid& id)
{
    BubbleMotion& motion = *m_bubbles.at(id);
    const bool done = !motion.fade->isRunning();
    if (done && motion.leaving) {
        motion.gone = true;
        if (motion.bubble)
            motion.bubble->hide();
        if (narrationBubbles().isEmpty())
            m_narration->hide();
        QMetaObject::invokeMethod(this, &FlowBuilderCapsuleView::updateBubbles, Qt::QueuedConnection);
    }
    if (motion.bubble && motion.effect) {
        if (done)
            motion.bubble->setGraphicsEffect(nullptr);
        else
            motion.effect->setOpacity(std::clamp(motion.shown, 0.0, 1.0));
    }
    place();
}

void FlowBuilderCapsuleView::layOutBubbles()
{
    // The stack hangs from its bottom edge: the newest bubble sits lowest and
    // the others slide up to make room; a going bubble keeps its place.
    const bool animate = !m_fresh && !m_model->showHistory() && isVisible();
    double lift = 0;
    for (qsizetype i = m_bubbleOrder.size() - 1; i >= 0; --i) {
        BubbleMotion& motion = *m_bubbles.at(m_bubbleOrder[i]);
        if (motion.leaving || !motion.bubble)
            continue;
        const double target = lift;
        lift += motion.bubble->height() + 6;
        if (motion.liftTarget == target)
            continue;
        if (!motion.liftTarget || !animate) {
            motion.slide->stop();
            motion.lift = target;
        } else {
            motion.slide->start(motion.lift, target, motionSeconds(), SpringCurve::capsuleCurve(reduceMotion()));
        }
        motion.liftTarget = target;
    }
    bool any = false;
    for (const auto& [id, motion] : m_bubbles)
        any = any || !motion->gone;
    m_narration->setVisible(any && !m_fresh && !m_model->showHistory());
    place();
}

QList<QLabel*> FlowBuilderCapsuleView::narrationBubbles() const
{
    QList<QLabel*> bubbles;
    for (const QUuid& id : m_bubbleOrder) {
        const BubbleMotion& motion = *m_bubbles.at(id);
        if (!motion.gone && motion.bubble)
            bubbles << motion.bubble;
    }
    return bubbles;
}

// --- history ---

void FlowBuilderCapsuleView::addHistoryRow(const ChatTurn& turn)
{
    auto* bubble = new QLabel(BuilderCapsuleModel::turnDisplayText(turn));
    bubble->setTextFormat(Qt::PlainText);
    bubble->setWordWrap(true);
    bubble->setFont(sized(this, 12));
    bubble->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bubble->setContentsMargins(12, 8, 12, 8);
    bubble->setProperty(kTone, kPrimary);
    fitWidth(bubble, kColumnWidth - 32 - 40 - 16);
    const bool user = turn.role == TurnRole::User;
    QColor fill = user ? palette().color(QPalette::Highlight) : palette().color(QPalette::WindowText);
    fill.setAlphaF(user ? 0.18f : 0.06f);
    bubble->setStyleSheet(QStringLiteral("QLabel { background: rgba(%1,%2,%3,%4); border-radius: 10px; }")
                              .arg(fill.red())
                              .arg(fill.green())
                              .arg(fill.blue())
                              .arg(fill.alphaF()));
    bubble->setProperty("turnID", turn.id);
    auto* row = clearWidget();
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    if (user)
        line->addSpacing(40), line->addStretch(1), line->addWidget(bubble);
    else
        line->addWidget(bubble), line->addStretch(1), line->addSpacing(40);
    m_historyRows->insertWidget(m_historyRows->count() - 1, row);
    // Shown now, not on the layout's later turn, so the panel's height and
    // the list's scroll range count it at once.
    row->show();
    applyTones(row, palette());
    m_historyBubbles.append({turn.id, bubble});
}

QList<QLabel*> FlowBuilderCapsuleView::historyBubbles() const
{
    QList<QLabel*> bubbles;
    for (const auto& [id, bubble] : m_historyBubbles)
        bubbles << bubble;
    return bubbles;
}

void FlowBuilderCapsuleView::fitHistoryPanel()
{
    m_historyRows->activate();
    m_historyList->adjustSize();
    const int content = m_historyList->sizeHint().height() + 44;
    m_historyPanel->setFixedHeight(std::min(kHistoryMaxHeight, std::max(120, content))
                                   + GlassCard::shadowMargins().top() + GlassCard::shadowMargins().bottom());
}

void FlowBuilderCapsuleView::updateHistoryRows()
{
    if (!m_model->showHistory() || m_fresh)
        return;
    // Turns that arrive while the panel is open join the list at once; the
    // list stays where the user left it.
    const QList<ChatTurn>& turns = m_model->session().turns();
    bool extends = m_historyBubbles.size() <= turns.size();
    for (qsizetype i = 0; extends && i < m_historyBubbles.size(); ++i)
        extends = m_historyBubbles[i].first == turns[i].id;
    if (!extends) {
        for (const auto& [id, bubble] : std::as_const(m_historyBubbles))
            delete bubble->parentWidget();
        m_historyBubbles.clear();
    }
    QScrollBar* scroll = m_historyScroll->verticalScrollBar();
    const int value = scroll->value();
    for (qsizetype i = m_historyBubbles.size(); i < turns.size(); ++i)
        addHistoryRow(turns[i]);
    fitHistoryPanel();
    place();
    m_historyPanel->layout()->activate();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    scroll->setValue(value);
}

void FlowBuilderCapsuleView::updateHistory()
{
    const bool open = m_model->showHistory() && !m_fresh;
    if (open) {
        for (const auto& [id, bubble] : std::as_const(m_historyBubbles))
            delete bubble->parentWidget();
        m_historyBubbles.clear();
        for (const ChatTurn& turn : m_model->session().turns())
            addHistoryRow(turn);
        fitHistoryPanel();
        enter(m_historyPanel, true);
        place();
        // Scrolled to the newest turn when it opens, not as turns arrive.
        m_historyPanel->layout()->activate();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        m_historyScroll->verticalScrollBar()->setValue(m_historyScroll->verticalScrollBar()->maximum());
    } else {
        leave(m_historyPanel, true);
    }
    updateCards();
    updateBubbles();
}

void FlowBuilderCapsuleView::updateChecklist()
{
    if (m_model->showChecklist() && !m_fresh && m_checklistButton->isVisible()) {
        m_checklist->rebuild();
        const QPoint anchor = m_checklistButton->mapToGlobal(QPoint(m_checklistButton->width() / 2, 0));
        m_checklist->move(anchor.x() - m_checklist->width() / 2, anchor.y() - m_checklist->height() - 6);
        m_checklist->show();
    } else if (m_checklist->isVisible()) {
        m_checklist->hide();
    }
}

// --- placement ---

QRect FlowBuilderCapsuleView::capsuleTarget(QWidget* capsule) const
{
    const QMargins shadow = GlassCard::shadowMargins();
    const int inner = capsule == m_prompt ? kPromptWidth : kColumnWidth;
    const QSize size(inner + shadow.left() + shadow.right(), capsule->sizeHint().height());
    if (capsule == m_bar)
        return QRect(QPoint((width() - size.width()) / 2, height() - 12 + shadow.bottom() - size.height()), size);
    int chipsHeight = 0;
    for (QToolButton* chip : m_chips)
        chipsHeight += chip->sizeHint().height() + 8;
    const int total = size.height() + 16 + chipsHeight;
    return QRect(QPoint((width() - size.width()) / 2, (height() - total) / 2), size);
}

void FlowBuilderCapsuleView::place()
{
    const QMargins shadow = GlassCard::shadowMargins();
    // The capsule in its place, or on its way there from the other one's.
    const auto setCapsule = [this](QWidget* capsule) {
        const QRect target = capsuleTarget(capsule);
        QRect frame = target;
        if (m_morphing == capsule && m_morph->isRunning()) {
            const double p = m_morphProgress;
            const auto mix = [p](int from, int to) { return int(std::lround(from + (to - from) * p)); };
            frame = QRect(mix(m_morphFrom.x(), target.x()), mix(m_morphFrom.y(), target.y()),
                          std::max(1, mix(m_morphFrom.width(), target.width())),
                          std::max(1, mix(m_morphFrom.height(), target.height())));
        }
        capsule->setFixedSize(frame.size());
        capsule->move(frame.topLeft());
        return target;
    };
    if (m_fresh) {
        const QRect prompt = setCapsule(m_prompt);
        int y = prompt.bottom() + 1 + 16 - shadow.bottom();
        for (QToolButton* chip : std::as_const(m_chips)) {
            chip->resize(chip->sizeHint());
            if (isShown(chip))
                movePiece(chip, QPoint((width() - chip->width()) / 2, y));
            y += chip->height() + 8;
        }
    } else {
        const QRect bar = setCapsule(m_bar);
        int bottom = bar.y() + shadow.top() - 10 + shadow.bottom();
        const auto stackUp = [&](QWidget* widget) {
            if (!isShown(widget))
                return;
            if (widget == m_narration) {
                // As tall as its bubbles reach, the going ones too.
                int reach = 0;
                for (const auto& [id, motion] : m_bubbles)
                    if (!motion->gone && motion->bubble)
                        reach = std::max(reach, int(std::lround(motion->lift)) + motion->bubble->height());
                m_narration->setFixedHeight(std::max(1, reach));
                for (const auto& [id, motion] : m_bubbles) {
                    if (motion->gone || !motion->bubble)
                        continue;
                    QLabel* bubble = motion->bubble;
                    const bool rising = !motion->leaving && !reduceMotion();
                    const int below = rising ? int(std::lround((1 - motion->shown) * bubble->height())) : 0;
                    bubble->move((kColumnWidth - bubble->width()) / 2,
                                 reach - int(std::lround(motion->lift)) - bubble->height() + below);
                }
            } else if (widget != m_historyPanel) {
                widget->setFixedHeight(widget->heightForWidth(widget->width()) > 0
                                           ? widget->heightForWidth(widget->width())
                                           : widget->sizeHint().height());
            }
            // The bubbles cast no shadow: their gap counts from the card itself.
            const int shadowBelow = widget == m_narration ? shadow.bottom() : 0;
            movePiece(widget, QPoint((width() - widget->width()) / 2, bottom - shadowBelow - widget->height()));
            bottom = bottom - shadowBelow - widget->height()
                + (widget == m_narration ? -10 : shadow.top() - 10 + shadow.bottom());
        };
        for (QWidget* widget : {static_cast<QWidget*>(m_historyPanel), static_cast<QWidget*>(m_smallModelCard),
                                static_cast<QWidget*>(m_failureCard), static_cast<QWidget*>(m_replyCard),
                                static_cast<QWidget*>(m_questionCard), m_narration})
            stackUp(widget);
    }
    updateMask();
}

void FlowBuilderCapsuleView::updateMask()
{
    // Only the visible pieces take clicks; with the history open the whole
    // area catches the click that closes it.
    if (m_model->showHistory() && !m_fresh) {
        clearMask();
        return;
    }
    QRegion region;
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!child->isVisible() || child->isWindow())
            continue;
        if (child == m_narration) {
            for (QLabel* bubble : narrationBubbles())
                region += bubble->geometry().translated(m_narration->pos()).intersected(m_narration->geometry());
            continue;
        }
        region += child->geometry();
    }
    if (region.isEmpty())
        region = QRegion(0, 0, 1, 1);
    setMask(region);
}

void FlowBuilderCapsuleView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        applyTones(this, palette());
        updateInput();
    }
}

void FlowBuilderCapsuleView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void FlowBuilderCapsuleView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    place();
    if (m_fresh)
        m_promptField->setFocus();
}

void FlowBuilderCapsuleView::mousePressEvent(QMouseEvent* event)
{
    // The tap catcher: a click outside the panel and the bar closes the history.
    if (m_model->showHistory()) {
        m_model->closeHistory();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

bool FlowBuilderCapsuleView::eventFilter(QObject* watched, QEvent* event)
{
    const bool drag = event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove
        || event->type() == QEvent::Drop;
    if (drag && (watched == m_promptField || watched == m_barField))
        return passNodeDrag(static_cast<QWidget*>(watched), static_cast<QDropEvent*>(event));
    return QWidget::eventFilter(watched, event);
}

bool FlowBuilderCapsuleView::passNodeDrag(QWidget* field, QDropEvent* event)
{
    // A palette card carries its type's id as text, which the field would
    // take as typing. On an empty flow the prompt sits where a first card is
    // dropped, so a node drag is never the field's: it goes on to the canvas
    // beneath, which adds the node where it lands.
    const QMimeData* data = event->mimeData();
    if (!data || CanvasDrop::of(*data, m_model->service().registry()).kind != CanvasDrop::Kind::nodeType)
        return false;
    CanvasView* canvas = m_canvasView ? m_canvasView() : nullptr;
    bool taken = false;
    if (canvas) {
        const QPointF at = canvas->viewport()->mapFrom(window(), field->mapTo(window(), event->position()));
        taken = event->type() == QEvent::Drop ? canvas->actions().performDrop(*data, at)
                                              : canvas->actions().canAcceptDrop(*data, at);
    }
    if (taken) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
    return true;
}

void FlowBuilderCapsuleView::openLink(const QString& link)
{
    const QUrl url(link, QUrl::StrictMode);
    if (!CardMarkdown::isOpenable(url))
        return;
    if (m_deps.opener) {
        m_deps.opener->openUrl(url);
        return;
    }
    static SystemDesktopOpener desktop;
    desktop.openUrl(url);
}

// --- motion ---

double FlowBuilderCapsuleView::motionSeconds() const
{
    return SpringCurve::capsuleDurationMs(reduceMotion()) / 1000.0;
}

FlowBuilderCapsuleView::PieceMotion& FlowBuilderCapsuleView::pieceMotion(QWidget* piece)
{
    std::unique_ptr<PieceMotion>& slot = m_pieces[piece];
    if (!slot) {
        slot = std::make_unique<PieceMotion>();
        slot->tween = std::make_unique<UiTween>(m_deps.clock, [this, piece](double value) { stepPiece(piece, value); });
    }
    return *slot;
}

bool FlowBuilderCapsuleView::isShown(QWidget* piece) const
{
    if (piece->isHidden())
        return false;
    const auto found = m_pieces.find(piece);
    return found == m_pieces.end() || !found->second->leaving;
}

void FlowBuilderCapsuleView::enter(QWidget* piece, bool rises)
{
    PieceMotion& motion = pieceMotion(piece);
    if (!piece->isHidden() && !motion.leaving)
        return;
    const bool wasHidden = piece->isHidden();
    motion.leaving = false;
    motion.rises = rises;
    piece->show();
    if (!isVisible()) {
        motion.tween->start(1, 1, 0);
        return;
    }
    if (wasHidden)
        motion.progress = 0;
    if (!motion.effect) {
        motion.effect = new QGraphicsOpacityEffect(piece);
        motion.effect->setOpacity(std::clamp(motion.progress, 0.0, 1.0));
        piece->setGraphicsEffect(motion.effect);
    }
    motion.tween->start(motion.progress, 1, motionSeconds(), SpringCurve::capsuleCurve(reduceMotion()));
}

void FlowBuilderCapsuleView::leave(QWidget* piece, bool rises)
{
    PieceMotion& motion = pieceMotion(piece);
    if (piece->isHidden() || motion.leaving)
        return;
    motion.leaving = true;
    motion.rises = rises;
    if (!isVisible()) {
        motion.tween->start(0, 0, 0);
        return;
    }
    if (!motion.place)
        motion.place = piece->pos();
    if (!motion.effect) {
        motion.effect = new QGraphicsOpacityEffect(piece);
        motion.effect->setOpacity(std::clamp(motion.progress, 0.0, 1.0));
        piece->setGraphicsEffect(motion.effect);
    }
    motion.tween->start(motion.progress, 0, motionSeconds(), SpringCurve::capsuleCurve(reduceMotion()));
}

void FlowBuilderCapsuleView::movePiece(QWidget* piece, QPoint place)
{
    PieceMotion& motion = pieceMotion(piece);
    motion.place = place;
    // On its way the piece sits up to its own height below its place.
    const bool moving = motion.rises && motion.tween->isRunning() && !reduceMotion();
    const int below = moving ? int(std::lround((1 - motion.progress) * piece->height())) : 0;
    piece->move(place.x(), place.y() + below);
}

void FlowBuilderCapsuleView::stepPiece(QWidget* piece, double progress)
{
    PieceMotion& motion = pieceMotion(piece);
    motion.progress = progress;
    const bool done = !motion.tween->isRunning();
    if (done) {
        if (motion.effect)
            piece->setGraphicsEffect(nullptr);
        if (motion.leaving) {
            motion.leaving = false;
            piece->hide();
        }
        motion.progress = 1;
    } else if (motion.effect) {
        motion.effect->setOpacity(std::clamp(progress, 0.0, 1.0));
    }
    if (motion.place && !piece->isHidden())
        movePiece(piece, *motion.place);
    updateMask();
}

void FlowBuilderCapsuleView::morphCapsule(const QRect& from)
{
    m_morphing = m_fresh ? static_cast<QWidget*>(m_prompt) : m_bar;
    m_morphFrom = from;
    m_morphProgress = 0;
    m_morph->start(0, 1, motionSeconds(), SpringCurve::capsuleCurve(reduceMotion()));
    place();
}

void FlowBuilderCapsuleView::finishAnimations()
{
    if (m_morph->isRunning())
        m_morph->start(1, 1, 0);
    for (const auto& [piece, motion] : m_pieces)
        if (motion->tween->isRunning())
            motion->tween->start(motion->tween->target(), motion->tween->target(), 0);
    for (const auto& [id, motion] : m_bubbles) {
        if (motion->slide->isRunning())
            motion->slide->start(motion->slide->target(), motion->slide->target(), 0);
        if (motion->fade->isRunning())
            motion->fade->start(motion->fade->target(), motion->fade->target(), 0);
    }
    updateBubbles();
    place();
}
