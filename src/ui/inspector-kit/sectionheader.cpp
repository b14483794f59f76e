#include "ui/inspector-kit/sectionheader.h"

#include "ui/inspector-kit/inspectorstyle.h"

#include <QHBoxLayout>
#include <QPainter>

using InspectorStyle::Tone;

InspectorSectionHeader::InspectorSectionHeader(const QString& symbol, const QString& title, QWidget* parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);  // repaints the hover fill on entering and leaving
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(title);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(6);
    m_chevron = new SymbolView(QStringLiteral("chevron.right"), 9, Tone::Secondary);
    m_chevron->setBoxSize(QSize(12, 12));
    row->addWidget(m_chevron);
    row->addWidget(new SymbolView(symbol, 11, Tone::Secondary));
    m_titleLabel = new ToneLabel(title, Tone::Primary, InspectorStyle::font(12, QFont::DemiBold));
    row->addWidget(m_titleLabel);
    row->addStretch(1);
    m_subtitleLabel = new ToneLabel(QString(), Tone::Tertiary, InspectorStyle::font(10));
    m_subtitleLabel->setObjectName(QStringLiteral("sectionSubtitle"));
    m_subtitleLabel->hide();
    row->addWidget(m_subtitleLabel);
    for (QWidget* child : findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QString InspectorSectionHeader::title() const
{
    return m_titleLabel->text();
}

void InspectorSectionHeader::addTrailing(QWidget* widget)
{
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout()->addWidget(widget);
}

void InspectorSectionHeader::setExpanded(bool expanded)
{
    m_expanded = expanded;
    m_chevron->setSymbol(expanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"));
}

void InspectorSectionHeader::setSubtitle(const std::optional<QString>& subtitle)
{
    m_subtitle = subtitle;
    m_subtitleLabel->setText(subtitle.value_or(QString()));
    m_subtitleLabel->setVisible(subtitle.has_value());
}

QSize InspectorSectionHeader::sizeHint() const
{
    return layout()->sizeHint();
}

void InspectorSectionHeader::paintEvent(QPaintEvent*)
{
    if (!underMouse())
        return;
    QPainter painter(this);
    painter.fillRect(rect(), InspectorStyle::primaryAt(0.03, palette()));
}

// --- group header ---

InspectorGroupHeader::InspectorGroupHeader(const QString& name, QWidget* parent) : QAbstractButton(parent), m_name(name)
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(name);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(6);
    m_chevron = new SymbolView(QStringLiteral("chevron.right"), 8, Tone::Tertiary);
    m_chevron->setBoxSize(QSize(10, 10));
    row->addWidget(m_chevron);
    row->addWidget(new ToneLabel(name, Tone::Secondary, InspectorStyle::font(11, QFont::DemiBold)));
    row->addStretch(1);
    for (QWidget* child : findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void InspectorGroupHeader::setOpen(bool open)
{
    m_open = open;
    m_chevron->setSymbol(open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"));
}

QSize InspectorGroupHeader::sizeHint() const
{
    return layout()->sizeHint();
}

void InspectorGroupHeader::paintEvent(QPaintEvent*)
{
}
