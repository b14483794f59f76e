#include "ui/common/collapsebox.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>

#include <cmath>

CollapseBox::CollapseBox(QWidget* content, UiClock clock, Entry entry, QWidget* parent)
    : QWidget(parent), m_content(content), m_entry(entry)
{
    makeTweens(std::move(clock));
    m_content->setParent(this);
    m_content->show();
    // The content's own layout changes (rows added while nothing shows) must
    // reach the layout around the box, which caches the box's size.
    m_content->installEventFilter(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

CollapseBox::~CollapseBox() = default;

void CollapseBox::makeTweens(UiClock clock)
{
    m_heightTween = std::make_unique<UiTween>(clock, [this](double value) {
        setHeightFraction(value);
        settle();
    });
    m_opacityTween = std::make_unique<UiTween>(std::move(clock), [this](double value) {
        setOpacity(value);
        settle();
    });
}

void CollapseBox::setClock(UiClock clock)
{
    if (isAnimating()) {
        const double to = m_target ? 1 : 0;
        if (m_heightTween->isRunning()) {
            m_heightTween->stop();
            setHeightFraction(to);
        }
        if (m_opacityTween->isRunning()) {
            m_opacityTween->stop();
            setOpacity(to);
        }
        settle();
    }
    makeTweens(std::move(clock));
}

bool CollapseBox::isAnimating() const
{
    return m_heightTween->isRunning() || m_opacityTween->isRunning();
}

int CollapseBox::contentHeight(int width) const
{
    if (m_content->hasHeightForWidth() && width > 0)
        return m_content->heightForWidth(width);
    return m_content->sizeHint().height();
}

QSize CollapseBox::sizeHint() const
{
    const QSize content = m_content->sizeHint();
    return {content.width(), int(std::lround(content.height() * m_height))};
}

QSize CollapseBox::minimumSizeHint() const
{
    return {m_content->minimumSizeHint().width(), sizeHint().height()};
}

bool CollapseBox::hasHeightForWidth() const
{
    return m_content->hasHeightForWidth();
}

int CollapseBox::heightForWidth(int width) const
{
    return int(std::lround(contentHeight(width) * m_height));
}

void CollapseBox::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeContent();
}

bool CollapseBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_content && event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        placeContent();
    }
    return QWidget::eventFilter(watched, event);
}

void CollapseBox::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateGeometry();
}

void CollapseBox::placeContent()
{
    // The content keeps its own height. Sliding, it sits on the box's bottom
    // edge while the box grows or shrinks, so it comes down from the top;
    // uncovering, and at rest, it sits at the top.
    const int full = contentHeight(width());
    const int y = m_entry == Entry::slide && m_heightTween->isRunning() ? height() - full : 0;
    m_content->setGeometry(0, y, width(), full);
}

void CollapseBox::setHeightFraction(double fraction)
{
    m_height = fraction;
    updateGeometry();
}

void CollapseBox::setOpacity(double opacity)
{
    m_opacity = opacity;
    if (opacity >= 1.0) {
        // No effect while fully shown: it would draw the content through an
        // offscreen pixmap for nothing.
        if (m_effect) {
            setGraphicsEffect(nullptr);
            m_effect = nullptr;
        }
    } else {
        if (!m_effect) {
            m_effect = new QGraphicsOpacityEffect(this);
            setGraphicsEffect(m_effect);
        }
        m_effect->setOpacity(opacity);
    }
}

void CollapseBox::setRevealed(bool revealed)
{
    m_heightTween->stop();
    m_opacityTween->stop();
    m_target = revealed;
    setHeightFraction(revealed ? 1 : 0);
    setOpacity(revealed ? 1 : 0);
    setVisible(revealed);
    settle();
}

void CollapseBox::reveal(bool revealed, double seconds, bool motion, bool fade, std::function<void()> done)
{
    m_starting = true;
    m_target = revealed;
    m_done = std::move(done);
    if (revealed)
        show();
    const double to = revealed ? 1 : 0;
    if (motion) {
        m_heightTween->start(m_height, to, seconds, QEasingCurve::InOutQuad);
    } else {
        m_heightTween->stop();
        setHeightFraction(revealed ? 1 : m_height);
    }
    if (fade) {
        m_opacityTween->start(m_opacity, to, seconds, QEasingCurve::InOutQuad);
    } else {
        m_opacityTween->stop();
        setOpacity(1);
    }
    if (!motion && !fade)
        setHeightFraction(to);
    m_starting = false;
    // Whichever tween ends last settles the box.
    settle();
}

void CollapseBox::settle()
{
    if (m_starting || isAnimating())
        return;
    if (!m_target) {
        setHeightFraction(0);
        hide();
    }
    if (auto done = std::exchange(m_done, {}))
        done();
}
