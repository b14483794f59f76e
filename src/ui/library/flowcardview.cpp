#include "ui/library/flowcardview.h"

#include "catalog/nodetypedefinition.h"
#include "engine/runregistry.h"
#include "model/workflow.h"
#include "platform/reducemotionprovider.h"
#include "triggers/triggerdisplay.h"
#include "ui/common/devicepixels.h"
#include "ui/common/focusring.h"
#include "ui/common/iconmap.h"
#include "ui/common/plaintooltip.h"
#include "ui/common/themecolor.h"
#include "ui/library/flowdragdata.h"
#include "ui/library/homeviewmodel.h"
#include "ui/library/libraryactions.h"
#include "ui/library/scaleeffect.h"
#include "ui/runs/pipelinedotsview.h"
#include "ui/runs/runningglowoverlay.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QVariantAnimation>

using LibraryStyle::sized;

FlowCardView::FlowCardView(Workflow& workflow, LibraryEnvironment environment, Actions actions, QWidget* parent)
    : QWidget(parent), m_workflow(&workflow), m_env(environment), m_actions(std::move(actions)),
      m_pipeline(new PipelineDotsView(workflow, PipelineDots::Size::Card, environment.model->runRegistry(),
                                      workflow.types(), *environment.motion, environment.clock, this)),
      m_glow(new RunningGlowOverlay(this, 12, *environment.motion)), m_starAnimation(new QVariantAnimation(this)),
      m_dropTween(environment.clock, [this](double mark) { applyDropMark(mark); })
{
    markOwnFocusRing(*this);
    setFixedHeight(kHeight);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    m_pipeline->setAttribute(Qt::WA_TransparentForMouseEvents);
    confirmDelete = [this](const QString& title, const QString& message) { return askToDelete(this, title, message); };

    // The star grows with a quick spring and snaps back 0.3 s after a press.
    m_starAnimation->setDuration(300);
    m_starAnimation->setStartValue(1.0);
    m_starAnimation->setEndValue(1.3);
    m_starAnimation->setEasingCurve(QEasingCurve::OutBack);
    connect(m_starAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_starScale = value.toDouble();
        update(starRect().adjusted(-4, -4, 4, 4));
    });

    for (auto signal : {&Workflow::nameChanged, &Workflow::isEnabledChanged, &Workflow::isFavoriteChanged,
                        &Workflow::nodesChanged})
        connect(&workflow, signal, this, &FlowCardView::refreshStatus);
    HomeViewModel& model = *m_env.model;
    for (auto signal : {&HomeViewModel::runCountsChanged, &HomeViewModel::failureCountsChanged,
                        &HomeViewModel::allTriggersDisabledChanged, &HomeViewModel::watchingChanged})
        connect(&model, signal, this, &FlowCardView::refreshStatus);
    // Another flow starting or stopping changes nothing on this card.
    connect(&model, &HomeViewModel::runningChanged, this, [this](const QSet<QUuid>& flowIDs) {
        if (m_workflow && flowIDs.contains(m_workflow->id()))
            refreshStatus();
    });
    refreshStatus();
}

FlowCardView::~FlowCardView()
{
    m_env.clock.scheduler->cancel(m_starReset);
}

void FlowCardView::refreshStatus()
{
    if (!m_workflow)
        return;
    const FlowStatus status = m_env.model->status(*m_workflow);
    const bool running = status == FlowStatus::Running;
    m_glow->setRunning(running);
    m_pipeline->setRunning(running);
    // Repaint only when what the card shows changed: a run of another flow
    // redraws no card but that flow's.
    const std::optional<QString> problem = m_env.model->listenerProblem(*m_workflow);
    const QString shown = QStringList{flowStatusLabel(status), problem.value_or(QString()), runsText(),
                                      failuresText(), m_workflow->name(),
                                      QString::number(m_workflow->isEnabled()),
                                      QString::number(m_workflow->isFavorite()),
                                      TriggerDisplay(*m_workflow, m_workflow->types()).label,
                                      QString::number(m_workflow->usesAI())}
                              .join(QChar(0));
    if (shown == m_shown)
        return;
    m_shown = shown;
    setAccessibleName(m_workflow->name());
    setToolTip(plainToolTip(m_workflow->name() + QStringLiteral(" \u2014 ") + flowStatusText(*m_env.model, *m_workflow)));
    update();
}

QString FlowCardView::statusLabel() const
{
    return m_workflow ? flowStatusLabel(m_env.model->status(*m_workflow)) : QString();
}

QString FlowCardView::runsText() const
{
    return flowRunsText(*m_env.model, m_workflow ? m_workflow->id() : QUuid());
}

QString FlowCardView::failuresText() const
{
    return flowFailuresText(*m_env.model, m_workflow ? m_workflow->id() : QUuid());
}

bool FlowCardView::starVisible() const
{
    return m_hovering || (m_workflow && m_workflow->isFavorite());
}

QRect FlowCardView::starRect() const
{
    return QRect(width() - 16 - 14, 16, 14, 14);
}

void FlowCardView::pressStar()
{
    m_starAnimation->stop();
    m_starAnimation->start();
    m_starBounce = true;
    if (m_actions.onToggleFavorite)
        m_actions.onToggleFavorite();
    m_env.clock.scheduler->schedule(m_starReset, 0.3, [this] {
        m_starAnimation->stop();
        m_starScale = 1.0;
        m_starBounce = false;
        update();
    });
}

void FlowCardView::share()
{
    if (m_workflow)
        shareFlow(*m_workflow, m_env);
}

void FlowCardView::setDropTarget(bool target)
{
    if (m_dropTarget == target)
        return;
    m_dropTarget = target;
    const double seconds = m_env.motion->reduceMotion() ? 0.0 : kDropSeconds;
    m_dropTween.start(m_dropMark, target ? 1.0 : 0.0, seconds, QEasingCurve::InOutQuad);
}

void FlowCardView::applyDropMark(double mark)
{
    m_dropMark = mark;
    // The effect draws the card through an offscreen copy: only while grown.
    if (mark > 0 && !m_scaleEffect) {
        m_scaleEffect = new ScaleEffect(this);
        setGraphicsEffect(m_scaleEffect);
    }
    if (m_scaleEffect)
        m_scaleEffect->setScale(dropScale());
    if (mark == 0 && m_scaleEffect) {
        setGraphicsEffect(nullptr);  // deletes it
        m_scaleEffect = nullptr;
    }
    update();
}

QMenu* FlowCardView::makeMenu()
{
    // The window's, not the card's: choosing an item may end with the card
    // replaced (see below), which must not take the menu in its handler.
    auto* menu = new QMenu(window());
    if (!m_workflow)
        return menu;
    // The hooks are read when an item is chosen: actions set later count.
    // The grid may replace this card while the delete question is open (a
    // run starts and the flow moves to "Running now"): the hooks then fall
    // back to the actions the card had when the menu was made.
    QPointer<FlowCardView> self(this);
    const Actions made = m_actions;
    const auto action = [self, made](std::function<void()> Actions::*field) {
        return [self, made, field] {
            const std::function<void()>& hook = self ? self->m_actions.*field : made.*field;
            if (hook)
                hook();
        };
    };
    if (m_actions.onNewFolder) {
        menu->addAction(QStringLiteral("New Folder with This Flow\u2026"), menu, action(&Actions::onNewFolder));
        menu->addSeparator();
    }
    appendFlowActions(*menu, *m_workflow, m_env,
                      {action(&Actions::onToggleFavorite), action(&Actions::onToggle), action(&Actions::onDelete),
                       [self](const QString& title, const QString& message) {
                           if (!self || !self->confirmDelete)
                               return false;
                           // A copy: the card may go while the question is open.
                           const auto ask = self->confirmDelete;
                           return ask(title, message);
                       }});
    return menu;
}

void FlowCardView::resizeEvent(QResizeEvent*)
{
    m_pipeline->setGeometry(16, 46, width() - 32, 30);
    m_glow->setGeometry(rect());
}

void FlowCardView::enterEvent(QEnterEvent*)
{
    m_hovering = true;
    update();
}

void FlowCardView::leaveEvent(QEvent*)
{
    m_hovering = false;
    update();
}

void FlowCardView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    m_pressed = true;
    m_pressPosition = event->position().toPoint();
}

void FlowCardView::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed || !m_workflow)
        return;
    if ((event->position().toPoint() - m_pressPosition).manhattanLength() < QApplication::startDragDistance())
        return;
    m_pressed = false;
    FlowDrag::start(*m_env.model, m_workflow->snapshot(), this);
}

void FlowCardView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressed || event->button() != Qt::LeftButton)
        return;
    m_pressed = false;
    if (starVisible() && starRect().adjusted(-4, -4, 4, 4).contains(event->position().toPoint()))
        pressStar();
    else if (rect().contains(event->position().toPoint()) && m_actions.onOpen)
        m_actions.onOpen();
}

void FlowCardView::keyPressEvent(QKeyEvent* event)
{
    const bool press = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space;
    // The keypad's Enter comes with the keypad modifier.
    if (!press || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return QWidget::keyPressEvent(event);
    // A held key opens the flow once, not once per repeat.
    if (!event->isAutoRepeat() && m_actions.onOpen)
        m_actions.onOpen();
}

void FlowCardView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void FlowCardView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

void FlowCardView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = makeMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void FlowCardView::paintEvent(QPaintEvent*)
{
    if (!m_workflow)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const QColor primary = pal.color(QPalette::WindowText);
    const QColor secondary = withOpacity(primary, 0.6);
    const FlowStatus status = m_env.model->status(*m_workflow);
    const int w = width();

    // The card's glass: the card surface of the appearance and its border.
    // Its hairline lies on whole device pixels at every screen scale.
    const bool dark = paletteIsDark(pal);
    const double line = DevicePixels::penWidth(painter, 1);
    const QRectF edge = DevicePixels::strokeInside(painter, QRectF(rect()), line);
    painter.setPen(QPen(ThemeColor::border(pal), line));
    painter.setBrush(ThemeColor::value(ThemeColor::Role::CardBackground, dark));
    painter.drawRoundedRect(edge, 12, 12);

    // Top row: status dot, name, AI badge, star.
    painter.setPen(Qt::NoPen);
    painter.setBrush(LibraryStyle::dotColor(status, m_env.model->listenerProblem(*m_workflow).has_value()));
    painter.drawEllipse(QRectF(16, 16 + 3.5, 7, 7));
    int right = w - 16;
    if (starVisible()) {
        const QColor starColor = m_workflow->isFavorite() ? LibraryStyle::yellow() : secondary;
        const QRect star = starRect();
        const int size = int(14 * m_starScale);
        const QRect scaled(star.center().x() - size / 2, star.center().y() - size / 2, size, size);
        painter.drawPixmap(scaled, symbolPixmap(m_workflow->isFavorite() ? QStringLiteral("star.fill")
                                                                         : QStringLiteral("star"),
                                                starColor, size, devicePixelRatioF()));
        right = star.left() - 4;
    }
    if (m_workflow->usesAI()) {
        const QColor ai = nodeCategoryColor(NodeCategory::Ai);
        const QFont badgeFont = sized(this->font(), 10, QFont::DemiBold);
        const int textWidth = QFontMetrics(badgeFont).horizontalAdvance(QStringLiteral("AI"));
        const QRect badge(right - (12 + 10 + 4 + textWidth + 12), 15, 12 + 10 + 4 + textWidth + 12, 18);
        painter.setBrush(withOpacity(ai, 0.15));
        painter.drawRoundedRect(badge, 9, 9);
        painter.drawPixmap(QRect(badge.left() + 12, badge.top() + 4, 10, 10),
                           symbolPixmap(QStringLiteral("sparkles"), ai, 10, devicePixelRatioF()));
        painter.setFont(badgeFont);
        painter.setPen(ai);
        painter.drawText(QRect(badge.left() + 26, badge.top(), textWidth + 2, badge.height()), Qt::AlignVCenter,
                         QStringLiteral("AI"));
        right = badge.left() - 4;
    }
    painter.setFont(sized(this->font(), 13, QFont::DemiBold));
    painter.setPen(primary);
    const QRect nameRect(31, 12, std::max(0, right - 31 - 4), 22);
    painter.drawText(nameRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(m_workflow->name(), Qt::ElideRight, nameRect.width()));

    // The rule across the whole card, then the trigger row.
    const int ruleY = kHeight - 16 - 14 - 8 - 1;
    painter.fillRect(DevicePixels::horizontalRule(painter, QRectF(0, ruleY, w, 1)), ThemeColor::hairline(pal));
    const TriggerDisplay trigger(*m_workflow, m_workflow->types());
    const QFont small = sized(this->font(), 11);
    painter.setFont(small);
    const QRect row(16, ruleY + 9, w - 32, 16);
    painter.drawPixmap(QRect(row.left(), row.top() + 3, 10, 10),
                       symbolPixmap(trigger.icon, secondary, 10, devicePixelRatioF()));
    const QString runs = runsText();
    const QString failures = failuresText();
    QFont digits = small;

    const QFontMetrics metrics(digits);
    int textRight = row.right();
    painter.setFont(digits);
    painter.setPen(secondary);
    painter.drawText(row, Qt::AlignRight | Qt::AlignVCenter, runs);
    textRight -= metrics.horizontalAdvance(runs);
    if (!failures.isEmpty()) {
        textRight -= 6;
        painter.setPen(LibraryStyle::red());
        painter.drawText(QRect(row.left(), row.top(), textRight - row.left(), row.height()),
                         Qt::AlignRight | Qt::AlignVCenter, failures);
        textRight -= metrics.horizontalAdvance(failures);
    }
    painter.setFont(small);
    painter.setPen(secondary);
    const int labelLeft = row.left() + 15;
    const int labelWidth = std::max(0, textRight - 8 - labelLeft);
    painter.drawText(QRect(labelLeft, row.top(), labelWidth, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(small).elidedText(trigger.label, Qt::ElideMiddle, labelWidth));

    // Hover border, running edge dots, drop-target mark.
    painter.setBrush(Qt::NoBrush);
    if (m_hovering) {
        painter.setPen(QPen(withOpacity(primary, 0.12), line));
        painter.drawRoundedRect(edge, 12, 12);
    }
    if (status == FlowStatus::Running) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(LibraryStyle::blue(), 0.55));
        painter.drawEllipse(QRectF(-2.5, kHeight / 2.0 - 2.5, 5, 5));
        painter.drawEllipse(QRectF(w - 2.5, kHeight / 2.0 - 2.5, 5, 5));
    }
    if (m_dropMark > 0) {
        painter.setBrush(Qt::NoBrush);
        const double mark = DevicePixels::penWidth(painter, 2);
        painter.setPen(QPen(withOpacity(QColor(0x4B, 0x9D, 0xFF), 0.6 * m_dropMark), mark));
        painter.drawRoundedRect(DevicePixels::strokeInside(painter, QRectF(rect()), mark), 12, 12);
    }
    paintFocusRingIfFocused(painter, *this, 12);
}
