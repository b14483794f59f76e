#include "ui/editorscreen/editoroverlays.h"

#include "ui/common/devicepixels.h"
#include "ui/common/boxlayouts.h"
#include "ui/common/glasscard.h"
#include "ui/common/plaintooltip.h"
#include "ui/common/iconmap.h"
#include "ui/common/lineclampedlabel.h"
#include "ui/editor/canvasviewmodel.h"
#include "ui/editor/workflowviewmodel.h"
#include "ui/editorscreen/editorpresenter.h"
#include "ui/editorscreen/notecolorpicker.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr double kCorner = 8;

QFont sizedFont(const QWidget& widget, int pixelSize, QFont::Weight weight, bool monospaced = false)
{
    QFont font = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : widget.font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

QLabel* plainLabel(const QString& text = {})
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* iconLabel(const QString& symbol, const QColor& color, int size)
{
    auto* label = new QLabel;
    label->setPixmap(symbolPixmap(symbol, color, size, 2.0));
    label->setFixedSize(size, size);
    return label;
}

// Only the given role is the widget's own: the rest of its palette follows
// its parent's, through an appearance switch too.
void setOwnColor(QWidget* widget, QPalette::ColorRole role, const QColor& color)
{
    QPalette own;
    own.setColor(role, color);
    widget->setPalette(own);
}

void setTextColor(QLabel* label, const QColor& color)
{
    setOwnColor(label, QPalette::WindowText, color);
}

// A 1 × 16 bar between toolbar groups.
QWidget* separator(const QColor& color)
{
    auto* bar = new QWidget;
    bar->setFixedSize(1, 16);
    bar->setAutoFillBackground(true);
    setOwnColor(bar, QPalette::Window, color);
    return bar;
}

QToolButton* toolbarButton(const QString& symbol, const QColor& color, const QString& help)
{
    auto* button = new QToolButton;
    if (color.isValid())
        button->setIcon(symbolIcon(symbol, color));
    button->setIconSize(QSize(14, 14));
    button->setFixedSize(28, 28);
    button->setAutoRaise(true);
    button->setToolTip(help);
    button->setAccessibleName(help);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

}  // namespace

QColor OverlayColors::secondary(const QWidget& widget)
{
    QColor color = widget.palette().color(QPalette::WindowText);
    color.setAlphaF(0.6f);
    return color;
}

// --- panel ---

OverlayPanel::OverlayPanel(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void OverlayPanel::setFill(const QColor& fill)
{
    m_fill = fill;
    update();
}

void OverlayPanel::setOutline(const QColor& outline)
{
    m_outline = outline;
    update();
}

void OverlayPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The hairline on whole device pixels at every scale (its top line was a
    // solid row and a half-tone one at 1.25 and 1.75).
    const double line = DevicePixels::penWidth(painter, 1);
    QPainterPath shape;
    shape.addRoundedRect(DevicePixels::snapped(painter, QRectF(rect())), kCorner, kCorner);
    QColor material = palette().color(QPalette::Window);
    material.setAlphaF(paletteIsDark(palette()) ? 0.9f : 0.93f);
    painter.fillPath(shape, material);
    if (m_fill.isValid())
        painter.fillPath(shape, m_fill);
    QColor hairline = paletteIsDark(palette()) ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 30);
    // The line inside the fill's edge: one ink all along it.
    painter.setPen(QPen(m_outline.isValid() ? m_outline : hairline, line));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(DevicePixels::strokeInside(painter, QRectF(rect()), line), kCorner - line / 2,
                            kCorner - line / 2);
}

// --- toolbar ---

EditorToolbar::EditorToolbar(EditorPresenter& presenter, QWidget* parent)
    : OverlayPanel(parent), m_presenter(presenter)
{
    m_run = toolbarButton(QStringLiteral("play.fill"), OverlayColors::green, QStringLiteral("Run (Ctrl+R)"));
    m_runShortcut = new QShortcut(QKeySequence(QStringLiteral("Ctrl+R")), this);
    m_stop = toolbarButton(QStringLiteral("stop.fill"), OverlayColors::red, QStringLiteral("Stop (Ctrl+.)"));
    m_stop->setShortcut(QKeySequence(QStringLiteral("Ctrl+.")));
    // Drawn in the appearance's colours by applyColors().
    m_delete = toolbarButton(QStringLiteral("trash"), QColor(), QStringLiteral("Delete selected"));
    m_noteSeparator = separator(QColor(255, 255, 255, 26));
    m_zoomOut = toolbarButton(QStringLiteral("minus.magnifyingglass"), QColor(), QStringLiteral("Zoom Out"));
    m_zoomIn = toolbarButton(QStringLiteral("plus.magnifyingglass"), QColor(), QStringLiteral("Zoom In"));
    m_fit = toolbarButton(QStringLiteral("arrow.up.left.and.arrow.down.right"), QColor(), QStringLiteral("Zoom to Fit"));
    m_dividers = {separator(QColor()), separator(QColor())};

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(6);
    row->addWidget(m_run);
    row->addWidget(m_stop);
    row->addWidget(m_dividers[0]);
    row->addWidget(m_delete);
    row->addWidget(m_noteSeparator);
    row->addWidget(m_dividers[1]);
    row->addWidget(m_zoomOut);
    row->addWidget(m_zoomIn);
    row->addWidget(m_fit);

    // A button held down stays where it is until it is let go, so the click
    // acts on what was shown when it was pressed.
    for (QToolButton* button : {m_run, m_stop})
        connect(button, &QToolButton::released, this, &EditorToolbar::refresh, Qt::QueuedConnection);
    connect(m_run, &QToolButton::clicked, &m_presenter, &EditorPresenter::runFlow);
    connect(m_runShortcut, &QShortcut::activated, &m_presenter, &EditorPresenter::runFromShortcut);
    connect(m_stop, &QToolButton::clicked, &m_presenter, &EditorPresenter::stop);
    connect(m_delete, &QToolButton::clicked, &m_presenter, &EditorPresenter::deleteSelection);
    connect(m_zoomOut, &QToolButton::clicked, this, [this] { m_presenter.zoom(-EditorPresenter::kZoomStep); });
    connect(m_zoomIn, &QToolButton::clicked, this, [this] { m_presenter.zoom(EditorPresenter::kZoomStep); });
    connect(m_fit, &QToolButton::clicked, &m_presenter, &EditorPresenter::zoomToFit);
    applyColors();
    refresh();
}

void EditorToolbar::applyColors()
{
    const QColor secondary = OverlayColors::secondary(*this);
    m_delete->setIcon(symbolIcon(QStringLiteral("trash"), secondary));
    m_zoomOut->setIcon(symbolIcon(QStringLiteral("minus.magnifyingglass"), secondary));
    m_zoomIn->setIcon(symbolIcon(QStringLiteral("plus.magnifyingglass"), secondary));
    m_fit->setIcon(symbolIcon(QStringLiteral("arrow.up.left.and.arrow.down.right"), secondary));
    QColor primaryTenth = palette().color(QPalette::WindowText);
    primaryTenth.setAlphaF(0.1f);
    for (QWidget* divider : std::as_const(m_dividers))
        setOwnColor(divider, QPalette::Window, primaryTenth);
}

void EditorToolbar::changeEvent(QEvent* event)
{
    OverlayPanel::changeEvent(event);
    // The icons and dividers are drawn from the text colour: drawn again when
    // the appearance changes.
    if (event->type() == QEvent::PaletteChange)
        applyColors();
}

void EditorToolbar::refresh()
{
    if (!m_run->isDown() && !m_stop->isDown()) {
        const bool stop = m_presenter.showsStop();
        m_run->setVisible(!stop);
        m_stop->setVisible(stop);
    }
    m_delete->setEnabled(m_presenter.canDeleteSelection());

    const WorkflowNodePtr note = m_presenter.selectedNoteNode();
    if (!note || !m_picker || m_picker->node() != note) {
        if (m_picker) {
            m_picker->hide();
            m_picker->deleteLater();
            m_picker = nullptr;
        }
        if (note) {
            m_picker = new NoteColorPicker(note, m_presenter.workflowVM());
            auto* row = static_cast<QHBoxLayout*>(layout());
            row->insertWidget(row->indexOf(m_noteSeparator) + 1, m_picker);
            m_picker->show();
        }
    }
    m_noteSeparator->setVisible(note != nullptr);
    adjustSize();
}

// --- banners ---

EditorBanners::EditorBanners(EditorPresenter& presenter, QWidget* parent)
    : QWidget(parent), m_presenter(presenter), m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(6);
    m_banners.reserve(4);

    QColor orangeOutline = OverlayColors::orange;
    orangeOutline.setAlphaF(0.4f);
    QColor redFill = OverlayColors::red;
    redFill.setAlphaF(0.15f);
    QColor orangeFill = OverlayColors::orange;
    orangeFill.setAlphaF(0.15f);

    Banner& removed = addBanner(Kind::RemovedTypes, QStringLiteral("exclamationmark.triangle.fill"), OverlayColors::orange);
    removed.panel->setOutline(orangeOutline);
    m_removeButton = new QPushButton;
    m_removeButton->setFont(sizedFont(*this, 11, QFont::DemiBold));
    m_removeButton->setDefault(true);
    connect(m_removeButton, &QPushButton::clicked, &m_presenter, &EditorPresenter::removeDeprecatedNodes);
    static_cast<QHBoxLayout*>(removed.panel->layout())->addWidget(m_removeButton, 0, Qt::AlignVCenter);

    Banner& missing = addBanner(Kind::MissingFlows, QStringLiteral("questionmark.folder.fill"), OverlayColors::orange);
    missing.panel->setOutline(orangeOutline);

    Banner& error = addBanner(Kind::LastError, QStringLiteral("exclamationmark.triangle.fill"), OverlayColors::yellow);
    error.panel->setFill(redFill);
    error.spans = true;
    addClose(error, &EditorPresenter::dismissLastError);

    Banner& validation = addBanner(Kind::Validation, QStringLiteral("exclamationmark.circle.fill"), OverlayColors::orange);
    validation.panel->setFill(orangeFill);
    validation.spans = true;
    addClose(validation, &EditorPresenter::dismissValidationErrors);

    for (const Banner& banner : std::as_const(m_banners))
        updateBanner(banner.kind);
}

QList<EditorBanners::Kind> EditorBanners::kinds() const
{
    QList<Kind> shown;
    for (const Banner& banner : m_banners) {
        if (banner.shown)
            shown << banner.kind;
    }
    return shown;
}

const EditorBanners::Banner* EditorBanners::shown(Kind kind) const
{
    for (const Banner& banner : m_banners) {
        if (banner.kind == kind)
            return banner.shown ? &banner : nullptr;
    }
    return nullptr;
}

QWidget* EditorBanners::banner(Kind kind) const
{
    for (const Banner& banner : m_banners) {
        if (banner.kind == kind)
            return banner.panel;
    }
    return nullptr;
}

QString EditorBanners::message(Kind kind) const
{
    const Banner* banner = shown(kind);
    return banner ? banner->message->fullText() : QString();
}

QPushButton* EditorBanners::removeButton() const
{
    return shown(Kind::RemovedTypes) ? m_removeButton : nullptr;
}

QToolButton* EditorBanners::closeButton(Kind kind) const
{
    const Banner* banner = shown(kind);
    return banner ? banner->close : nullptr;
}

bool EditorBanners::spansArea() const
{
    return shown(Kind::LastError) || shown(Kind::Validation);
}

EditorBanners::Banner& EditorBanners::addBanner(Kind kind, const QString& symbol, const QColor& tint)
{
    auto* panel = new OverlayPanel;
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    row->addWidget(iconLabel(symbol, tint, 12), 0, Qt::AlignVCenter);
    // At most two whole lines; a longer message ends in "…" and shows whole
    // in the tooltip.
    auto* message = new LineClampedLabel(2);
    message->setObjectName(QStringLiteral("message"));
    message->setFont(sizedFont(*this, 11, QFont::Medium));
    row->addWidget(message, 1);
    m_column->addWidget(panel, 0, Qt::AlignHCenter);
    panel->hide();
    m_banners.append(Banner{kind, panel, message});
    return m_banners.last();
}

void EditorBanners::addClose(Banner& banner, void (EditorPresenter::*action)())
{
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("close"));
    close->setIcon(symbolIcon(QStringLiteral("xmark"), OverlayColors::secondary(*this)));
    close->setIconSize(QSize(9, 9));
    close->setAutoRaise(true);
    close->setAccessibleName(QStringLiteral("Close"));
    connect(close, &QToolButton::clicked, &m_presenter, action);
    static_cast<QHBoxLayout*>(banner.panel->layout())->addWidget(close, 0, Qt::AlignVCenter);
    banner.close = close;
}

void EditorBanners::updateBanner(Kind kind)
{
    std::optional<QString> text;
    switch (kind) {
    case Kind::RemovedTypes:
        text = m_presenter.removedTypesMessage();
        if (text)
            m_removeButton->setText(m_presenter.removeDeprecatedButtonTitle());
        break;
    case Kind::MissingFlows:
        text = m_presenter.missingSubflowWarning();
        break;
    case Kind::LastError:
        text = m_presenter.workflowVM().lastError();
        break;
    case Kind::Validation:
        text = m_presenter.validationMessage();
        break;
    }
    for (Banner& banner : m_banners) {
        if (banner.kind != kind)
            continue;
        banner.shown = text.has_value();
        if (text) {
            banner.message->setFullText(*text);
            fitHeight(banner);
        }
        // Shown or hidden now, not on the next turn of the event loop, so the
        // column's size already counts it.
        banner.panel->setVisible(banner.shown);
    }
    setVisible(!kinds().isEmpty());
    adjustSize();
}

void EditorBanners::setAreaWidth(int areaWidth)
{
    if (areaWidth == m_areaWidth)
        return;
    m_areaWidth = areaWidth;
    const int capped = std::min(600, std::max(0, areaWidth - 24));
    const int spanning = std::max(0, areaWidth - 120);
    for (const Banner& banner : std::as_const(m_banners)) {
        banner.panel->setFixedWidth(banner.spans ? spanning : capped);
        fitHeight(banner);
    }
    adjustSize();
}

void EditorBanners::fitHeight(const Banner& banner)
{
    // The lines a message wraps into depend on the width the panel gives
    // it: measured at that width, no line is cut through the middle.
    QLayout* row = banner.panel->layout();
    const int width = banner.panel->width();
    const int height = row->hasHeightForWidth() ? row->totalHeightForWidth(width) : row->totalSizeHint().height();
    banner.panel->setFixedHeight(std::max(height, row->totalMinimumSize().height()));
}

// --- run indicators ---

RunIndicators::RunIndicators(EditorPresenter& presenter, QWidget* parent)
    : QWidget(parent), m_presenter(presenter)
{
    const QColor secondary = OverlayColors::secondary(*this);
    // The icons and texts in the secondary colour, drawn again by
    // applyColors() when the appearance changes.
    const auto secondaryIcon = [&](const QString& symbol, int size) {
        QLabel* label = iconLabel(symbol, secondary, size);
        m_secondaryIcons.append({label, symbol, size});
        return label;
    };

    m_pill = new OverlayPanel;
    auto* pillRow = new QHBoxLayout(m_pill);
    pillRow->setContentsMargins(12, 8, 12, 8);
    pillRow->setSpacing(8);
    pillRow->addWidget(secondaryIcon(QStringLiteral("clock.arrow.circlepath"), 11));
    m_pillText = plainLabel();
    m_pillText->setFont(sizedFont(*this, 11, QFont::Medium));
    pillRow->addWidget(m_pillText);

    auto* chip = new OverlayPanel;
    auto* chipRow = new QHBoxLayout(chip);
    chipRow->setContentsMargins(10, 6, 10, 6);
    m_zoomChip = plainLabel();
    m_zoomChip->setFont(sizedFont(*this, 11, QFont::Medium, true));
    chipRow->addWidget(m_zoomChip);

    auto* topRow = new QHBoxLayout;
    topRow->setContentsMargins(0, 0, 0, 0);
    topRow->setSpacing(6);
    topRow->addStretch(1);
    topRow->addWidget(m_pill);
    topRow->addWidget(chip);

    m_queue = new QWidget;
    auto* queueColumn = columnLayout(m_queue, {0, 0, 6, 0}, 4);
    auto* header = new OverlayPanel;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(10, 6, 10, 6);
    headerRow->setSpacing(5);
    headerRow->addWidget(iconLabel(QStringLiteral("text.line.first.and.arrowtriangle.forward"), OverlayColors::orange, 10));
    m_queueHeader = plainLabel();
    m_queueHeader->setFont(sizedFont(*this, 11, QFont::Medium));
    headerRow->addWidget(m_queueHeader);
    queueColumn->addWidget(header, 0, Qt::AlignRight);
    for (int i = 0; i < EditorPresenter::kQueueRows; ++i) {
        auto* line = new QWidget;
        auto* lineRow = new QHBoxLayout(line);
        lineRow->setContentsMargins(0, 0, 0, 0);
        lineRow->setSpacing(6);
        lineRow->addWidget(secondaryIcon(QStringLiteral("doc"), 9));
        QLabel* text = plainLabel();
        text->setFont(sizedFont(*this, 10, QFont::Normal, true));
        lineRow->addWidget(text);
        line->setMaximumWidth(260);
        queueColumn->addWidget(line, 0, Qt::AlignRight);
        m_queueRows << text;
    }
    m_overflow = plainLabel();
    m_overflow->setFont(sizedFont(*this, 10, QFont::Normal));
    m_overflow->setContentsMargins(0, 0, 4, 0);
    queueColumn->addWidget(m_overflow, 0, Qt::AlignRight);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addLayout(topRow);
    column->addWidget(m_queue, 0, Qt::AlignRight);
    applyColors();
    updateZoom();
    updateViewedRun();
    updateQueue();
}

void RunIndicators::applyColors()
{
    const QColor secondary = OverlayColors::secondary(*this);
    for (const SecondaryIcon& icon : std::as_const(m_secondaryIcons))
        icon.label->setPixmap(symbolPixmap(icon.symbol, secondary, icon.size, 2.0));
    for (QLabel* text : std::as_const(m_queueRows))
        setTextColor(text, secondary);
    for (QLabel* text : {m_pillText, m_zoomChip, m_overflow})
        setTextColor(text, secondary);
}

void RunIndicators::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        applyColors();
}

void RunIndicators::updateZoom()
{
    m_zoomChip->setText(EditorPresenter::zoomChipText(m_presenter.canvasVM().scale()));
    refit(m_zoomChip->parentWidget());
}

void RunIndicators::updateViewedRun()
{
    const auto viewed = m_presenter.viewedRunText();
    // Runs joining the history leave the pill as it is: nothing to lay out.
    if (viewed.has_value() == m_pill->isVisibleTo(this) && (!viewed || *viewed == m_pillText->text()))
        return;
    if (viewed)
        m_pillText->setText(*viewed);
    m_pill->setVisible(viewed.has_value());
    refit(m_pill);
}

void RunIndicators::refit(QWidget* panel)
{
    // The row keeps the panel's last size until the label's new text has
    // travelled up on the next turn of the event loop; measured now, the
    // column is placed at its new size at once and no text is cut.
    panel->layout()->invalidate();
    panel->updateGeometry();
    adjustSize();
}

void RunIndicators::updateQueue()
{
    const auto queue = m_presenter.queueView();
    m_queue->setVisible(queue.has_value());
    if (queue) {
        m_queueHeader->setText(queue->header);
        for (int i = 0; i < m_queueRows.size(); ++i) {
            QLabel* row = m_queueRows[i];
            const bool shown = i < queue->rows.size();
            row->parentWidget()->setVisible(shown);
            if (!shown)
                continue;
            // Shortened in the middle when wider than the row allows.
            const QFontMetrics metrics(row->font());
            const QString text = metrics.elidedText(queue->rows[i], Qt::ElideMiddle, 260 - 9 - 6);
            row->setText(text);
            row->setFixedWidth(metrics.horizontalAdvance(text) + 2);
            row->setToolTip(plainToolTip(queue->rows[i]));
        }
        m_overflow->setVisible(queue->overflow.has_value());
        if (queue->overflow)
            m_overflow->setText(*queue->overflow);
    }
    adjustSize();
}
