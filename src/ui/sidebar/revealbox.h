#pragma once

#include "ui/common/uiclock.h"
#include "ui/common/uitween.h"

#include <QWidget>

#include <functional>

class QGraphicsOpacityEffect;

// Holds one widget and reveals or hides it: the box's height grows from 0 to
// the content's (the content sliding down from the top edge) while it fades
// in, and the reverse on the way out. Without motion only the fade runs and
// the height changes at once; `fade` false leaves the opacity alone (a
// section folding open). Main thread.
class RevealBox final : public QWidget {
    Q_OBJECT
public:
    RevealBox(QWidget* content, UiClock clock, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    // Shown fully at once, no animation.
    void setRevealed(bool revealed);
    // Animates to shown or hidden over `seconds`; `done` runs when it
    // arrives (at once when it is already there).
    void reveal(bool revealed, double seconds, bool motion, bool fade, std::function<void()> done = {});
    bool isRevealed() const { return m_target; }
    bool isAnimating() const { return m_heightTween.isRunning() || m_opacityTween.isRunning(); }
    double heightFraction() const { return m_height; }
    double opacity() const { return m_opacity; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    int contentHeight(int width) const;
    void placeContent();
    void setHeightFraction(double fraction);
    void setOpacity(double opacity);
    void settle();

    QWidget* m_content;
    QGraphicsOpacityEffect* m_effect = nullptr;
    UiTween m_heightTween;
    UiTween m_opacityTween;
    double m_height = 1;
    double m_opacity = 1;
    bool m_target = true;
    bool m_starting = false;
    std::function<void()> m_done;
};
