#include "ui/settings/settingswidgets.h"

#include "ui/common/iconmap.h"
#include "ui/common/roundedfill.h"
#include "ui/common/settingsaccent.h"
#include "ui/common/themecolor.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text)
{
    m_full = text;
    setToolTip(QString());
    refit();
}

QSize ElidedLabel::minimumSizeHint() const
{
    return QSize(0, QLabel::minimumSizeHint().height());
}

void ElidedLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    refit();
}

void ElidedLabel::refit()
{
    const QString shown = fontMetrics().elidedText(m_full, Qt::ElideRight, qMax(0, width()));
    if (shown != text())
        setText(shown);
}

SettingsHero::SettingsHero(QWidget* parent)
    : QFrame(parent), m_header(new QLabel), m_trailing(new QLabel), m_title(new ElidedLabel), m_subtitle(new ElidedLabel),
      m_topRow(new QHBoxLayout), m_accent(SettingsAccent::inactive())
{
    setFixedHeight(cardHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    QFont caption = font();
    caption.setPixelSize(11);
    caption.setWeight(QFont::DemiBold);
    caption.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    for (QLabel* label : {m_header, m_trailing}) {
        label->setTextFormat(Qt::PlainText);
        label->setFont(caption);
        setTextColor(label, QColor(255, 255, 255, 217));
    }
    m_trailing->hide();

    QFont titleFont = font();
    titleFont.setPixelSize(22);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    setTextColor(m_title, Qt::white);

    QFont callout = font();
    callout.setPixelSize(13);
    m_subtitle->setFont(callout);
    setTextColor(m_subtitle, QColor(255, 255, 255, 217));

    m_topRow->setSpacing(8);
    m_topRow->setContentsMargins(0, 0, 0, 0);
    m_topRow->addWidget(m_header);
    m_topRow->addStretch(1);
    m_topRow->addWidget(m_trailing);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(6);
    column->addLayout(m_topRow);
    column->addSpacing(2);
    column->addWidget(m_title);
    column->addWidget(m_subtitle);
    column->addStretch(1);
}

void SettingsHero::setHeader(const QString& header)
{
    m_header->setText(header.toUpper());
}

void SettingsHero::setTitle(const QString& title)
{
    m_title->setFullText(title);
}

void SettingsHero::setTrailing(const std::optional<QString>& trailing)
{
    m_hasTrailing = trailing.has_value();
    m_trailing->setText(trailing ? trailing->toUpper() : QString());
    m_trailing->setVisible(m_hasTrailing);
}

void SettingsHero::setSubtitle(const QString& subtitle)
{
    m_subtitle->setFullText(subtitle);
}

void SettingsHero::setAccent(const QLinearGradient& accent)
{
    m_accent = accent;
    update();
}

void SettingsHero::setAction(QWidget* action)
{
    m_topRow->addWidget(action);
}

QString SettingsHero::headerText() const
{
    return m_header->text();
}

QString SettingsHero::titleText() const
{
    return m_title->fullText();
}

std::optional<QString> SettingsHero::trailingText() const
{
    if (!m_hasTrailing)
        return std::nullopt;
    return m_trailing->text();
}

QString SettingsHero::subtitleText() const
{
    return m_subtitle->fullText();
}

void SettingsHero::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(shape, QBrush(m_accent));
}

HairlineDivider::HairlineDivider(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void HairlineDivider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ThemeColor::hairline(palette()));
}

SettingsPage::SettingsPage(QWidget* parent) : QScrollArea(parent)
{
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Tab goes to the controls on the page (which it scrolls into view),
    // not to the page: a ring around the whole pane would lie outside it.
    setFocusPolicy(Qt::NoFocus);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(20, 24, 20, 20);
    m_column->setSpacing(20);
    m_column->addStretch(1);
    setWidget(content);
    viewport()->setAutoFillBackground(false);
}

void SettingsPage::add(QWidget* widget)
{
    m_column->insertWidget(m_column->count() - 1, widget);
}

void SettingsPage::insert(int index, QWidget* widget)
{
    m_column->insertWidget(index, widget);
}

SettingsGroup::SettingsGroup(const QString& title, QWidget* parent)
    : QWidget(parent),
      // The rounded card behind the group's rows.
      m_card(new RoundedFill(10, [](const QPalette& palette) { return ThemeColor::panelBackground(palette); },
                             [](const QPalette& palette) { return ThemeColor::hairline(palette); })), m_rows(new QVBoxLayout), m_footer(captionLabel(QString()))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    if (!title.isEmpty()) {
        auto* heading = new QLabel(title);
        heading->setTextFormat(Qt::PlainText);
        QFont bold = heading->font();
        bold.setWeight(QFont::DemiBold);
        heading->setFont(bold);
        heading->setContentsMargins(4, 0, 0, 0);
        layout->addWidget(heading);
    }
    m_rows->setContentsMargins(14, 4, 14, 4);
    m_rows->setSpacing(0);
    m_card->setLayout(m_rows);
    layout->addWidget(m_card);
    m_footer->setContentsMargins(4, 0, 0, 0);
    m_footer->hide();
    layout->addWidget(m_footer);
}

QVBoxLayout* SettingsGroup::newRow(QWidget* holder)
{
    // The divider above a row belongs to the row, so a hidden row hides it too.
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* divider = new HairlineDivider;
    column->addWidget(divider);
    m_rows->addWidget(holder);
    m_rowList.append({holder, divider});
    holder->installEventFilter(this);
    refreshDividers();
    return column;
}

QWidget* SettingsGroup::addRow(const QString& label, QWidget* control)
{
    auto* row = new QWidget;
    auto* line = new QHBoxLayout;
    newRow(row)->addLayout(line);
    line->setContentsMargins(0, 8, 0, 8);
    line->setSpacing(12);
    auto* name = new QLabel(label);
    name->setTextFormat(Qt::PlainText);
    line->addWidget(name);
    line->addStretch(1);
    line->addWidget(control);
    return row;
}

QWidget* SettingsGroup::addWidget(QWidget* widget)
{
    auto* holder = new QWidget;
    auto* line = new QVBoxLayout;
    newRow(holder)->addLayout(line);
    line->setContentsMargins(0, 8, 0, 8);
    // Hidden on purpose, not merely not shown yet.
    const bool hidden = widget->testAttribute(Qt::WA_WState_ExplicitShowHide) && widget->testAttribute(Qt::WA_WState_Hidden);
    line->addWidget(widget);
    // The row (with its divider) shows exactly while its content does.
    holder->setVisible(!hidden);
    widget->installEventFilter(this);
    m_holders.insert(widget, holder);
    return holder;
}

WarningBanner::WarningBanner(QWidget* parent) : QFrame(parent), m_row(new QHBoxLayout(this)), m_lines(new QVBoxLayout)
{
    m_row->setContentsMargins(12, 12, 12, 12);
    m_row->setSpacing(10);
    auto* icon = new QLabel;
    icon->setPixmap(symbolPixmap(QStringLiteral("exclamationmark.triangle.fill"), QColor(255, 149, 0), 16,
                                 devicePixelRatioF()));
    icon->setAlignment(Qt::AlignTop);
    m_row->addWidget(icon, 0, Qt::AlignTop);
    m_lines->setSpacing(4);
    m_row->addLayout(m_lines, 1);
}

void WarningBanner::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor orange(255, 149, 0);
    QColor fill = orange;
    fill.setAlphaF(0.12f);
    QColor line = orange;
    line.setAlphaF(0.40f);
    painter.setPen(QPen(line, 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

bool SettingsGroup::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) {
        auto* widget = static_cast<QWidget*>(watched);
        if (QWidget* holder = m_holders.value(widget))
            holder->setVisible(event->type() == QEvent::ShowToParent);
        refreshDividers();
    }
    return QWidget::eventFilter(watched, event);
}

void SettingsGroup::refreshDividers()
{
    // A line only between two rows that show.
    bool above = false;
    for (const auto& [holder, divider] : std::as_const(m_rowList)) {
        if (holder->isHidden())
            continue;
        divider->setVisible(above);
        above = true;
    }
}

void SettingsGroup::setFooter(const QString& footer)
{
    m_footer->setText(footer);
    m_footer->setVisible(!footer.isEmpty());
}

QColor secondaryTextColor(const QPalette& palette)
{
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.6f);
    return color;
}

void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    palette.setColor(QPalette::ButtonText, color);
    widget->setPalette(palette);
}

namespace {

// Keeps a caption's colour the secondary one of its palette, whatever the
// appearance becomes.
class CaptionLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) && !m_adjusting)
            adjust();
    }

public:
    void adjust()
    {
        m_adjusting = true;
        QPalette own = palette();
        QColor base = QGuiApplication::palette().color(QPalette::WindowText);
        base.setAlphaF(0.6f);
        own.setColor(QPalette::WindowText, m_color.isValid() ? m_color : base);
        setPalette(own);
        m_adjusting = false;
    }

    void setColor(const QColor& color)
    {
        m_color = color;
        adjust();
    }

private:
    QColor m_color;
    bool m_adjusting = false;
};

}  // namespace

void setCaptionColor(QLabel* caption, const QColor& color)
{
    // A caption resets its palette on every palette change, so a colour set
    // on the palette from outside would be undone at once.
    if (auto* label = dynamic_cast<CaptionLabel*>(caption))
        label->setColor(color);
    else
        setTextColor(caption, color);
}

QLabel* captionLabel(const QString& text, bool wrap)
{
    auto* label = new CaptionLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    QFont small = label->font();
    small.setPixelSize(11);
    label->setFont(small);
    label->adjust();
    return label;
}
