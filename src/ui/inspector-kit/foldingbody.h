#pragma once

#include "ui/common/uiclock.h"
#include "ui/common/uitween.h"

#include <QEasingCurve>
#include <QPointer>
#include <QWidget>

#include <memory>

class ReduceMotionProvider;

// How the inspector's folding parts move: the clock their tweens run on and
// the desktop's reduced-motion setting, under which they jump at once.
struct FoldMotion {
    UiClock clock = UiClock::system();
    const ReduceMotionProvider* reduceMotion = nullptr;  // none: motion is on

    // Sections open and close with an ease-in-out curve of 0.2 s.
    static constexpr double sectionSeconds = 0.2;
    static QEasingCurve sectionCurve() { return QEasingCurve::InOutQuad; }

    bool moves() const;
};

// The body of a collapsible section. It holds one content widget at that
// widget's full height and shows as much of it as the fold allows: opening
// grows the body from nothing to the content's height, closing shrinks it
// back and then hides the body, so the layout around it follows each frame.
// Main thread.
class FoldingBody final : public QWidget {
    Q_OBJECT
public:
    FoldingBody(QWidget* content, FoldMotion motion, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    // Another clock or motion setting; a fold under way jumps to its end.
    void setMotion(FoldMotion motion);
    // Opens or closes with the section animation when the body is on screen
    // and motion is on; otherwise at once. Asking for the state it is
    // already in (or moving to) does nothing.
    void setOpen(bool open);
    bool isOpen() const { return m_open; }
    bool isAnimating() const { return m_tween->isRunning(); }
    // How much of the content shows, 0 to 1.
    double fraction() const { return m_fraction; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int contentHeight(int width) const;
    void placeContent();
    void setFraction(double fraction);
    void step(double fraction);

    QWidget* m_content;
    FoldMotion m_motion;
    std::unique_ptr<UiTween> m_tween;
    double m_fraction = 0;
    bool m_open = false;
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
