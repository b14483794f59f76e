#pragma once

#include "builder/chatsession.h"
#include "ui/common/uiclock.h"

#include <QList>
#include <QPoint>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

class QLabel;

// The chat capsule's pieces as they come and go with the card transition:
// `rises` moves a piece in from its own height below its place (never with
// reduced motion), the opacity follows either way. A piece that goes keeps
// its place while it fades and is hidden at the end. While `host` is not
// shown, pieces come and go at once. Every motion runs on the UI clock with
// the capsule's spring (linear over 0.1 s with reduced motion).
class CapsulePieces final {
public:
    // `stepped` runs after each frame of any piece.
    CapsulePieces(QWidget& host, UiClock clock, std::function<bool()> reduceMotion, std::function<void()> stepped);
    ~CapsulePieces();
    CapsulePieces(const CapsulePieces&) = delete;
    CapsulePieces& operator=(const CapsulePieces&) = delete;

    void enter(QWidget* piece, bool rises);
    void leave(QWidget* piece, bool rises);
    // Shown and not on its way out.
    bool isShown(QWidget* piece) const;
    // Puts the piece at its place, or below it while it rises.
    void move(QWidget* piece, QPoint place);
    // Ends running motions at their final frames.
    void finish();

private:
    struct Motion;
    Motion& motion(QWidget* piece);
    void step(QWidget* piece, double progress);
    double seconds() const;

    QWidget& m_host;
    UiClock m_clock;
    std::function<bool()> m_reduceMotion;
    std::function<void()> m_stepped;
    std::map<QWidget*, std::unique_ptr<Motion>> m_pieces;
};

// The narration bubbles over the docked bar, placed by hand so each can
// slide: the stack hangs from its bottom edge, the newest bubble lowest.
// New bubbles rise in fading, going ones fade where they are, and the others
// slide to their new places; without motion all of it happens at once.
class NarrationStack final : public QWidget {
    Q_OBJECT
public:
    NarrationStack(int columnWidth, UiClock clock, std::function<bool()> reduceMotion, QWidget* parent = nullptr);
    ~NarrationStack() override;

    // The lines to show, oldest first; bubbles of lines no longer there go.
    void showLines(const QList<NarrationLine>& lines, bool animate);
    // Whether any bubble is on screen, also one fading out.
    bool hasBubbles() const;
    // The bubbles on screen, oldest first, also those fading out.
    QList<QLabel*> bubbles() const;
    // Takes the height the bubbles reach and puts each at its place.
    void arrange();
    // The column follows the canvas's width; bubbles made from now on fit it.
    void setColumnWidth(int columnWidth);
    // Ends running motions at their final frames.
    void finish();

signals:
    // A frame moved a bubble: the column places itself again.
    void moved();
    // A bubble finished going (announced from inside its fade).
    void bubbleGone();

private:
    struct Motion;
    void step(const QUuid& id);
    void layOut(bool animate);
    double seconds() const;

    int m_columnWidth;
    UiClock m_clock;
    std::function<bool()> m_reduceMotion;
    std::map<QUuid, std::unique_ptr<Motion>> m_bubbles;
    QList<QUuid> m_order; // oldest first, also those going
};
