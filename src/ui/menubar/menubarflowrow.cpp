#include "ui/menubar/menubarflowrow.h"

#include "model/workflow.h"
#include "triggers/triggerdisplay.h"
#include "ui/common/iconmap.h"
#include "ui/common/roundedfill.h"
#include "ui/common/relativedate.h"
#include "ui/common/themecolor.h"
#include "ui/menubar/menubarwidgets.h"
#include "ui/runs-model/runsparkline.h"
#include "ui/runs/pipelinedotsview.h"
#include "ui/runs/runsparklineview.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QHash>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace MenuBarRow {

Status rowStatus(bool isRunning, qint64 failureCount, bool isEnabled, bool globalPause)
{
    if (isRunning)
        return Status::Running;
    if (failureCount >= 1)
        return Status::NeedsAttention;
    if (isEnabled && globalPause)
        return Status::Paused;
    if (isEnabled)
        return Status::Active;
    return Status::Draft;
}

QString statusWord(Status status)
{
    switch (status) {
    case Status::Running: return QStringLiteral("Running");
    case Status::NeedsAttention: return QStringLiteral("Needs attention");
    case Status::Paused: return QStringLiteral("Paused");
    case Status::Active: return QStringLiteral("Active");
    case Status::Draft: return QStringLiteral("Draft");
    }
    return QString();
}

QColor statusColor(Status status)
{
    switch (status) {
    case Status::Running: return MenuBarStyle::blue();
    case Status::NeedsAttention: return MenuBarStyle::red();
    case Status::Paused: return MenuBarStyle::orange();
    case Status::Active: return MenuBarStyle::green();
    case Status::Draft: break;
    }
    QColor grey(0x8E, 0x8E, 0x93);
    grey.setAlphaF(0.4f);
    return grey;
}

std::optional<Counts> counts(qint64 runCount, qint64 failureCount)
{
    if (runCount < 1)
        return std::nullopt;
    Counts counts;
    counts.succeeded = std::max<qint64>(0, runCount - failureCount);
    counts.failed = failureCount;
    counts.tooltip = QStringLiteral("%1 succeeded \u00B7 %2 failed").arg(counts.succeeded).arg(counts.failed);
    return counts;
}

Control control(bool isRunning, bool isManuallyRunning)
{
    if (isManuallyRunning)
        return Control::Stop;
    if (isRunning)
        return Control::OutsideRun;
    return Control::Run;
}

QString controlToolTip(Control control)
{
    switch (control) {
    case Control::OutsideRun: return QStringLiteral("This flow is running (started outside the menu bar)");
    case Control::Stop: return QStringLiteral("Stop this flow");
    case Control::Run: return QStringLiteral("Run this flow now");
    }
    return QString();
}

}  // namespace MenuBarRow

namespace {

// The "changed … ago" column is 52 wide, the width the two-digit times need
// in the narrow fonts it was drawn for; where the desktop's font is wider,
// it grows to the widest two-digit text of each unit, so that no text loses
// its first digit and the columns of every row still line up.
int changedColumnWidth(const QFont& font)
{
    static QHash<QString, int> widths;  // by font and locale; main thread only
    const QLocale locale;
    const QString key = font.key() + QLatin1Char('|') + locale.name();
    if (const auto found = widths.constFind(key); found != widths.cend())
        return *found;
    const QFontMetrics metrics(font);
    const QDateTime now(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime samples[] = {now.addSecs(-59), now.addSecs(-59 * 60), now.addSecs(-23 * 3600), now.addDays(-6),
                                 now.addDays(-28), now.addMonths(-11), now.addYears(-99)};
    int widest = 52;
    for (const QDateTime& sample : samples)
        widest = qMax(widest, metrics.horizontalAdvance(
                                  relativeDateText(sample, now, RelativeDateStyle::Abbreviated, locale)) + 1);
    widths.insert(key, widest);
    return widest;
}


class StatusDot final : public QWidget {
public:
    explicit StatusDot(QWidget* parent) : QWidget(parent) { setFixedSize(7, 7); }
    void setColor(const QColor& color)
    {
        m_color = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor m_color;
};

}  // namespace

MenuBarRunStopButton::MenuBarRunStopButton(QWidget* parent) : QAbstractButton(parent)
{
    setFixedSize(28, 26);
    setControl(MenuBarRow::Control::Run);
}

void MenuBarRunStopButton::setControl(MenuBarRow::Control control)
{
    m_control = control;
    setToolTip(MenuBarRow::controlToolTip(control));
    setAccessibleName(MenuBarRow::controlToolTip(control));
    // A run started elsewhere is shown, not offered.
    setCursor(control == MenuBarRow::Control::OutsideRun ? Qt::ArrowCursor : Qt::PointingHandCursor);
    update();
}

void MenuBarRunStopButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const bool run = m_control == MenuBarRow::Control::Run;
    const int size = m_control == MenuBarRow::Control::OutsideRun ? 13 : 15;
    const QColor color = run ? MenuBarStyle::green() : MenuBarStyle::blue();
    const QPixmap pixmap = symbolPixmap(run ? QStringLiteral("play.fill") : QStringLiteral("stop.fill"), color, size,
                                        devicePixelRatioF());
    // Filled shapes: the symbol set draws outlines, so fill the shape's
    // outline with its own colour underneath.
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box((width() - size) / 2.0, (height() - size) / 2.0, size, size);
    QPainterPath shape;
    if (run) {
        shape.moveTo(box.left() + size * 0.25, box.top() + size * 0.15);
        shape.lineTo(box.left() + size * 0.85, box.center().y());
        shape.lineTo(box.left() + size * 0.25, box.bottom() - size * 0.15);
        shape.closeSubpath();
    } else {
        shape.addRoundedRect(box.adjusted(size * 0.15, size * 0.15, -size * 0.15, -size * 0.15), 2, 2);
    }
    painter.fillPath(shape, color);
    painter.drawPixmap(box, pixmap, QRectF(pixmap.rect()));
}

MenuBarFlowRow::MenuBarFlowRow(Workflow& workflow, const MenuBarFlowRowInputs& inputs,
                               MenuBarRowEnvironment& environment, QWidget* parent)
    : QWidget(parent), m_workflow(workflow), m_inputs(inputs), m_environment(environment)
{
    setAttribute(Qt::WA_Hover);
    setFixedHeight(rowHeight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 9, 16, 9);
    layout->setSpacing(10);

    auto* dot = new StatusDot(this);
    dot->setObjectName(QStringLiteral("statusDot"));
    layout->addWidget(dot, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(3);
    column->setContentsMargins(0, 0, 0, 0);
    m_name = new MenuBarElidedLabel(Qt::ElideRight, MenuBarStyle::font(13, QFont::DemiBold), this);
    m_name->setText(workflow.name());
    column->addWidget(m_name);

    auto* subtitle = new QHBoxLayout;
    subtitle->setSpacing(8);
    subtitle->setContentsMargins(0, 0, 0, 0);
    const TriggerDisplay trigger(workflow, *environment.types);
    // The trigger chip's rounded background.
    m_chip = new RoundedFill(5, [](const QPalette& palette) { return MenuBarStyle::primary(palette, 0.06); }, {}, this);
    auto* chipLayout = new QHBoxLayout(m_chip);
    chipLayout->setContentsMargins(6, 2, 6, 2);
    chipLayout->setSpacing(4);
    auto* chipIcon = new QLabel(m_chip);
    chipIcon->setPixmap(symbolPixmap(trigger.icon, MenuBarStyle::secondary(palette()), 8, devicePixelRatioF()));
    chipLayout->addWidget(chipIcon);
    m_chipLabel = new MenuBarElidedLabel(Qt::ElideMiddle, MenuBarStyle::font(10), m_chip);
    m_chipLabel->setText(trigger.label);
    m_chipLabel->setColor(MenuBarStyle::secondary(palette()));
    m_chipLabel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    chipLayout->addWidget(m_chipLabel);
    m_chip->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    subtitle->addWidget(m_chip, 1);
    m_sparkline = new RunSparklineView({}, this);
    subtitle->addWidget(m_sparkline);
    m_counts = new QLabel(this);
    m_counts->setFont(MenuBarStyle::font(10));
    m_counts->setTextFormat(Qt::RichText);
    subtitle->addWidget(m_counts);
    subtitle->addStretch(0);
    column->addLayout(subtitle);
    layout->addLayout(column, 1);

    m_dots = new PipelineDotsView(workflow, PipelineDots::Size::Menu, *environment.runs, *environment.types,
                                  *environment.motion, environment.clock, this);
    layout->addWidget(m_dots, 0, Qt::AlignVCenter);

    m_changed = new QLabel(this);
    m_changed->setFont(MenuBarStyle::font(10));
    m_changed->setFixedWidth(changedColumnWidth(m_changed->font()));
    m_changed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(m_changed, 0, Qt::AlignVCenter);

    m_control = new MenuBarRunStopButton(this);
    layout->addWidget(m_control, 0, Qt::AlignVCenter);
    connect(m_control, &QAbstractButton::clicked, this, [this] {
        if (m_control->control() != MenuBarRow::Control::OutsideRun)
            m_environment.runRequest(m_workflow.id());
    });

    apply();
    refreshTime();
}

QUuid MenuBarFlowRow::workflowID() const
{
    return m_workflow.id();
}

void MenuBarFlowRow::setInputs(const MenuBarFlowRowInputs& inputs)
{
    if (inputs == m_inputs)
        return;
    m_inputs = inputs;
    apply();
}

void MenuBarFlowRow::apply()
{
    m_status = MenuBarRow::rowStatus(m_inputs.isRunning, m_inputs.failureCount, m_workflow.isEnabled(),
                                     m_inputs.globalPause);
    auto* dot = findChild<StatusDot*>(QStringLiteral("statusDot"));
    dot->setColor(MenuBarRow::statusColor(m_status));
    dot->setToolTip(MenuBarRow::statusWord(m_status));

    const RunSparkline sparkline(m_inputs.sparkSamples, 10);
    m_sparkline->setSparkline(sparkline);
    m_sparkline->setVisible(!sparkline.bars.isEmpty());

    const auto counts = MenuBarRow::counts(m_inputs.runCount, m_inputs.failureCount);
    m_counts->setVisible(counts.has_value());
    if (counts) {
        const QPalette& pal = palette();
        const QString failedColor =
            (counts->failed >= 1 ? MenuBarStyle::red() : MenuBarStyle::secondary(pal)).name(QColor::HexArgb);
        m_counts->setText(QStringLiteral("<span style=\"color:%1\">%2</span>&#8202;<span style=\"color:%3\">/</span>"
                                         "&#8202;<span style=\"color:%4\">%5</span>")
                              .arg(MenuBarStyle::green().name(), QString::number(counts->succeeded),
                                   MenuBarStyle::tertiary(pal).name(QColor::HexArgb), failedColor,
                                   QString::number(counts->failed)));
        m_counts->setToolTip(counts->tooltip);
    }

    m_dots->setRunning(m_inputs.isRunning);
    m_control->setControl(MenuBarRow::control(m_inputs.isRunning, m_inputs.isManuallyRunning));
    update();
}

void MenuBarFlowRow::refreshTime()
{
    m_changed->setText(relativeDateText(m_workflow.updatedAt(), m_environment.now(), RelativeDateStyle::Abbreviated));
    QPalette pal = m_changed->palette();
    pal.setColor(QPalette::WindowText, MenuBarStyle::tertiary(palette()));
    m_changed->setPalette(pal);
}

QString MenuBarFlowRow::countsText() const
{
    const auto counts = MenuBarRow::counts(m_inputs.runCount, m_inputs.failureCount);
    return counts ? QStringLiteral("%1/%2").arg(counts->succeeded).arg(counts->failed) : QString();
}

QString MenuBarFlowRow::changedText() const
{
    return m_changed->text();
}

QString MenuBarFlowRow::triggerLabel() const
{
    return m_chipLabel->text();
}

bool MenuBarFlowRow::showsSparkline() const
{
    return !m_sparkline->isHidden();
}

void MenuBarFlowRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_inputs.isRunning) {
        QColor blue = MenuBarStyle::blue();
        blue.setAlphaF(0.07f);
        painter.fillRect(rect(), blue);
    } else if (m_hovering) {
        painter.fillRect(rect(), MenuBarStyle::primary(palette(), paletteIsDark(palette()) ? 0.06 : 0.04));
    }
    // The divider under the row, indented from the leading edge.
    painter.fillRect(QRect(16, height() - 1, width() - 16, 1), MenuBarStyle::primary(palette(), 0.12 * 0.35 * 2));
}

void MenuBarFlowRow::enterEvent(QEnterEvent* event)
{
    m_hovering = true;
    update();
    QWidget::enterEvent(event);
}

void MenuBarFlowRow::leaveEvent(QEvent* event)
{
    m_hovering = false;
    update();
    QWidget::leaveEvent(event);
}

bool MenuBarFlowRow::event(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        // Texts coloured from the palette follow the appearance.
        m_chipLabel->setColor(MenuBarStyle::secondary(palette()));
        apply();
        refreshTime();
    }
    return QWidget::event(event);
}
