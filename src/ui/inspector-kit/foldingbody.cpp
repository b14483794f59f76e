#include "ui/inspector-kit/foldingbody.h"

#include "platform/reducemotionprovider.h"
#include "ui/common/boxlayouts.h"

#include <QEvent>
#include <QVBoxLayout>

#include <cmath>

bool FoldMotion::moves() const
{
    return !reduceMotion || !reduceMotion->reduceMotion();
}

CollapseBox* FoldMotion::makeBody(QWidget* content) const
{
    auto* body = new CollapseBox(content, clock, CollapseBox::Entry::uncover);
    body->setRevealed(false);
    return body;
}

FoldMotion::Section FoldMotion::layOutSection(QWidget* section, QWidget* header, int spacing) const
{
    auto* column = columnLayout(section, {0, 0, 0, 0}, 0);
    column->addWidget(header);
    auto* inner = new QWidget;
    QVBoxLayout* content = columnLayout(inner, {16, 0, 16, 12}, spacing);
    CollapseBox* body = makeBody(inner);
    column->addWidget(body);
    return {body, content};
}

void FoldMotion::fold(CollapseBox* body, bool open) const
{
    if (open == body->isRevealed())
        return;
    // Off screen (the inspector building a section) or under reduced motion
    // the body takes its place at once.
    QWidget* parent = body->parentWidget();
    const bool animate = moves() && parent && parent->isVisible();
    body->reveal(open, sectionSeconds, animate, false);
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
