#include "ui/inspector-kit/foldingbody.h"

#include "platform/reducemotionprovider.h"

#include <QEvent>

#include <cmath>

bool FoldMotion::moves() const
{
    return !reduceMotion || !reduceMotion->reduceMotion();
}

// --- FoldingBody ---

FoldingBody::FoldingBody(QWidget* content, FoldMotion motion, QWidget* parent)
    : QWidget(parent), m_content(content)
{
    setMotion(std::move(motion));
    m_content->setParent(this);
    m_content->show();
    // Rows added or removed inside the content must reach the layout around
    // the body, which caches the body's size.
    m_content->installEventFilter(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    QWidget::setVisible(false);
}

void FoldingBody::setMotion(FoldMotion motion)
{
    if (m_tween && m_tween->isRunning()) {
        m_tween->stop();
        step(m_open ? 1 : 0);
    }
    m_motion = std::move(motion);
    m_tween = std::make_unique<UiTween>(m_motion.clock, [this](double value) { step(value); });
}

void FoldingBody::step(double fraction)
{
    setFraction(fraction);
    // The closing frame leaves nothing to show: the body goes, so the layout
    // around it drops its spacing too.
    if (!m_tween->isRunning() && !m_open)
        hide();
}

void FoldingBody::setOpen(bool open)
{
    if (open == m_open)
        return;
    m_open = open;
    const double to = open ? 1 : 0;
    if (open)
        show();
    // Off screen (the inspector building a section) or under reduced motion
    // the body takes its place at once.
    const bool animate = m_motion.moves() && parentWidget() && parentWidget()->isVisible();
    m_tween->start(m_fraction, to, animate ? FoldMotion::sectionSeconds : 0, FoldMotion::sectionCurve());
}

int FoldingBody::contentHeight(int width) const
{
    if (m_content->hasHeightForWidth() && width > 0)
        return m_content->heightForWidth(width);
    return m_content->sizeHint().height();
}

QSize FoldingBody::sizeHint() const
{
    const QSize content = m_content->sizeHint();
    return {content.width(), int(std::lround(content.height() * m_fraction))};
}

QSize FoldingBody::minimumSizeHint() const
{
    return {m_content->minimumSizeHint().width(), sizeHint().height()};
}

bool FoldingBody::hasHeightForWidth() const
{
    return m_content->hasHeightForWidth();
}

int FoldingBody::heightForWidth(int width) const
{
    return int(std::lround(contentHeight(width) * m_fraction));
}

void FoldingBody::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeContent();
}

bool FoldingBody::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_content && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        placeContent();
    }
    return QWidget::eventFilter(watched, event);
}

void FoldingBody::placeContent()
{
    // The content keeps its full height and the body clips it: the rows are
    // uncovered from the top down, never squeezed.
    m_content->setGeometry(0, 0, width(), contentHeight(width()));
}

void FoldingBody::setFraction(double fraction)
{
    m_fraction = fraction;
    updateGeometry();
}

// --- HeightFold ---

HeightFold::HeightFold(QWidget* target, FoldMotion motion)
    : QObject(target), m_target(target), m_motion(std::move(motion)),
      m_tween(m_motion.clock, [this](double value) { apply(value); })
{
}

int HeightFold::naturalHeight(const QWidget* widget, int width)
{
    if (widget->hasHeightForWidth() && width > 0)
        return widget->heightForWidth(width);
    return widget->sizeHint().height();
}

void HeightFold::run(int from, int to, double seconds, QEasingCurve curve)
{
    const bool animate = m_target && m_motion.moves() && from != to && seconds > 0;
    // The first frame comes a frame later: until then the widget stands at
    // its starting height, not at its natural one.
    if (animate)
        m_target->setFixedHeight(from);
    m_tween.start(from, to, animate ? seconds : 0, std::move(curve));
}

void HeightFold::apply(double height)
{
    if (!m_target)
        return;
    if (!m_tween.isRunning()) {
        // Arrived: the widget's height is its layout's business again.
        m_target->setMinimumHeight(0);
        m_target->setMaximumHeight(QWIDGETSIZE_MAX);
        return;
    }
    m_target->setFixedHeight(int(std::lround(height)));
}
