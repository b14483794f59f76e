#pragma once

#include "ui/common/uiclock.h"
#include "ui/common/uitween.h"

#include <QWidget>

#include <functional>
#include <memory>

class QGraphicsOpacityEffect;

// Holds one widget and shows or hides it: the box's height grows from 0 to
// the content's while it fades in, and the reverse on the way out, easing
// in and out. Without motion only the fade runs and the height changes at
// once; `fade` false leaves the opacity alone (a section folding open). The
// layout around the box follows each frame; a box that has closed hides, so
// that layout drops its spacing too. Main thread.
//
// The sidebar's rows and sections slide in (the content, on the box's bottom
// edge while it moves, comes down from the top); the inspector's section
// bodies uncover theirs (the content stays put and the box clips it, so the
// rows show from the top down, never squeezed).
class CollapseBox final : public QWidget {
    Q_OBJECT
public:
    enum class Entry { slide, uncover };

    CollapseBox(QWidget* content, UiClock clock, Entry entry = Entry::slide, QWidget* parent = nullptr);
    ~CollapseBox() override;

    QWidget* content() const { return m_content; }
    // Another clock; a move under way jumps to its end.
    void setClock(UiClock clock);
    // Shown fully, or hidden, at once.
    void setRevealed(bool revealed);
    // Moves to shown or hidden over `seconds`; `done` runs when it arrives
    // (at once when it is already there).
    void reveal(bool revealed, double seconds, bool motion, bool fade, std::function<void()> done = {});
    // Shown, or on its way there.
    bool isRevealed() const { return m_target; }
    bool isAnimating() const;
    // How much of the content's height shows, 0 to 1.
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
    void makeTweens(UiClock clock);
    int contentHeight(int width) const;
    void placeContent();
    void setHeightFraction(double fraction);
    void setOpacity(double opacity);
    void settle();

    QWidget* m_content;
    const Entry m_entry;
    QGraphicsOpacityEffect* m_effect = nullptr;
    std::unique_ptr<UiTween> m_heightTween;
    std::unique_ptr<UiTween> m_opacityTween;
    double m_height = 1;
    double m_opacity = 1;
    bool m_target = true;
    bool m_starting = false;
    std::function<void()> m_done;
};
