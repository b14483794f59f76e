#pragma once

#include "platform/optionalservice.h"
#include "ui/common/collapsebox.h"
#include "ui/common/uiclock.h"
#include "ui/common/uitween.h"

#include <QEasingCurve>
#include <QPointer>
#include <QWidget>

#include <memory>

class QVBoxLayout;
class ReduceMotionProvider;

// How the inspector's folding parts move: the clock their tweens run on and
// the desktop's reduced-motion setting, under which they jump at once. The
// clock has no default: the root hands in its own, a test its manual one.
struct FoldMotion {
    FoldMotion(UiClock clock, OptionalService<const ReduceMotionProvider> reduceMotion = {})
        : clock(std::move(clock)), reduceMotion(reduceMotion)
    {
    }

    UiClock clock;
    OptionalService<const ReduceMotionProvider> reduceMotion;  // none: motion is on

    // Sections open and close over 0.2 s, on the collapse box's ease-in-out
    // curve.
    static constexpr double sectionSeconds = 0.2;

    bool moves() const;

    // A collapsible section's body around `content`: shut, on this clock,
    // uncovering its content from the top down as it opens.
    CollapseBox* makeBody(QWidget* content) const;
    // Lays `section` out as a folding section: `header` on top and, under
    // it, a shut body (makeBody) whose content column is inset 16 at the
    // sides and 12 below, with `spacing` between its rows.
    struct Section {
        CollapseBox* body;
        QVBoxLayout* content;
    };
    Section layOutSection(QWidget* section, QWidget* header, int spacing) const;
    // Opens or closes a section's body with the section animation when the
    // body is on screen and motion is on; otherwise at once. Asking for the
    // state it is already in (or moving to) does nothing.
    void fold(CollapseBox* body, bool open) const;
};

// Eases one widget's height between two values, fixing it each frame, and
// frees the height again at the end (a card of a chain opening or closing).
// A second run starts from wherever the first left off. Owned by the widget.
class HeightFold final : public QObject {
    Q_OBJECT
public:
    HeightFold(QWidget* target, FoldMotion motion);

    // From `from` to `to` over `seconds` on `curve`; without motion (or
    // when there is nothing to move) the height is left free at once.
    void run(int from, int to, double seconds, QEasingCurve curve);
    bool isRunning() const { return m_tween.isRunning(); }

    // A widget's height at a width, as its layout would give it.
    static int naturalHeight(const QWidget* widget, int width);

private:
    void apply(double height);

    QPointer<QWidget> m_target;
    FoldMotion m_motion;
    UiTween m_tween;
};
