#pragma once

#include "ui/builder/buildercapsulemodel.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

class CanvasView;
class CanvasViewModel;
class DesktopOpening;
class FNodeMark;
class FlowBuilderService;
class GlassCard;
class Preferences;
class QDropEvent;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;
class ReduceMotionProvider;
class UiTween;

// The working bar's status line: the text filled with the sliding colour
// gradient, redrawn at most 30 times a second, and only while it is shown and
// motion is not reduced; plain secondary text otherwise.
class ShimmerLabel final : public QWidget {
    Q_OBJECT
public:
    explicit ShimmerLabel(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return m_text; }
    // Redraws on a timer while true.
    void setShimmering(bool shimmering);
    bool isShimmering() const { return m_timer.isActive(); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {40, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QString m_text;
    bool m_wanted = false;
    QTimer m_timer;
};

// The review panel: the latest build's attention items in three groups, each
// red or amber row with a "Review" button that selects its node, and a footer
// while any item holds the triggers off. Shown as a popup on the bar's
// checklist button; closing it by any means clears the model's flag.
class FlowBuilderChecklistView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 380;
    static constexpr int kMaxScrollHeight = 380;

    explicit FlowBuilderChecklistView(BuilderCapsuleModel& model, QWidget* parent = nullptr);
    void rebuild();
    QLabel* summaryLabel() const { return m_summary; }
    QWidget* footer() const { return m_footer; }
    QWidget* rows() const { return m_rows; }

protected:
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    BuilderCapsuleModel& m_model;
    QLabel* m_summary;
    QScrollArea* m_scroll;
    QWidget* m_rows = nullptr;
    QWidget* m_footer;
};

// The AI flow builder's chat over the canvas: the centred prompt with its
// suggestion chips while the flow and the chat are empty, otherwise the
// docked column at the bottom edge: narration bubbles, the question, reply,
// failure and small-model cards (or the history panel instead), and the bar
// with its history and checklist buttons and either the field or the working
// status. Only its visible pieces take clicks: the canvas around them stays
// usable. Every motion runs on the UI clock with one spring (linear over 0.1 s
// with reduced motion): the capsule moves and resizes between its two places
// while the chips fade; cards and the history panel come up from below their
// place fading in and go back the same way (with reduced motion they only
// fade); narration bubbles rise in, fade out, and the others slide to their
// new places.
class FlowBuilderCapsuleView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPromptWidth = 560;
    static constexpr int kColumnWidth = 480;
    static constexpr int kHistoryMaxHeight = 320;

    struct Dependencies {
        Preferences* preferences = nullptr;     // required: the small-model notice's flag
        UiClock clock{};                        // required: narration pacing, the logo's pulse
        ReduceMotionProvider* reduceMotion = nullptr; // none: motion as usual
        DesktopOpening* opener = nullptr;       // the cards' links; the desktop's own when absent
    };

    FlowBuilderCapsuleView(FlowBuilderService& service, CanvasViewModel& canvasVM,
                           std::function<CanvasView*()> canvasView, Dependencies dependencies,
                           QWidget* parent = nullptr);
    ~FlowBuilderCapsuleView() override;

    BuilderCapsuleModel& model() const { return *m_model; }
    bool reduceMotion() const;
    // Ends running animations at their final frames (for pictures and tests).
    void finishAnimations();
    // The spring's length, or 0.1 s with reduced motion.
    double motionSeconds() const;

    // --- pieces, for tests ---
    GlassCard* promptCapsule() const { return m_prompt; }
    QLineEdit* promptField() const { return m_promptField; }
    QToolButton* promptSendButton() const { return m_promptSend; }
    QList<QToolButton*> suggestionChips() const { return m_chips; }
    GlassCard* bar() const { return m_bar; }
    QStackedWidget* barStack() const { return m_barStack; }
    QLineEdit* barField() const { return m_barField; }
    QToolButton* barSendButton() const { return m_barSend; }
    QToolButton* historyButton() const { return m_historyButton; }
    QToolButton* checklistButton() const { return m_checklistButton; }
    ShimmerLabel* statusLine() const { return m_status; }
    FNodeMark* workingMark() const { return m_mark; }
    GlassCard* questionCard() const { return m_questionCard; }
    GlassCard* replyCard() const { return m_replyCard; }
    GlassCard* failureCard() const { return m_failureCard; }
    GlassCard* smallModelCard() const { return m_smallModelCard; }
    GlassCard* historyPanel() const { return m_historyPanel; }
    QScrollArea* historyScroll() const { return m_historyScroll; }
    QWidget* narrationStack() const { return m_narration; }
    FlowBuilderChecklistView* checklist() const { return m_checklist; }
    QLabel* failureTitleLabel() const { return m_failureTitle; }
    QLabel* failureErrorLabel() const { return m_failureError; }
    QScrollArea* failurePlanScroll() const { return m_failurePlanScroll; }
    QLabel* replyLabel() const { return m_replyText; }
    QLabel* questionLabel() const { return m_questionText; }
    QList<QToolButton*> quickReplyButtons() const { return m_quickReplies; }
    // The bubbles on screen, oldest first, also those fading out.
    QList<QLabel*> narrationBubbles() const;
    // The history rows' bubbles, oldest first.
    QList<QLabel*> historyBubbles() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildPrompt();
    void buildBar();
    void buildCards();
    void buildHistory();
    void updateLayoutMode();
    void updateBar();
    void updateInput();
    void updateCards();
    void updateBubbles();
    void updateHistory();
    void updateChecklist();
    void place();
    void updateMask();
    void openLink(const QString& link);
    // Hands a node drag over one of the fields to the canvas; false for any
    // other drag, which stays the field's.
    bool passNodeDrag(QWidget* field, QDropEvent* event);
    void addHistoryRow(const ChatTurn& turn);
    void updateHistoryRows();
    void fitHistoryPanel();

    // The column's pieces come and go with the card transition: `rises`
    // moves them in from their own height below their place (never with
    // reduced motion), the opacity follows either way. A piece that goes
    // keeps its place while it fades.
    struct PieceMotion;
    PieceMotion& pieceMotion(QWidget* piece);
    void enter(QWidget* piece, bool rises);
    void leave(QWidget* piece, bool rises);
    bool isShown(QWidget* piece) const;
    void movePiece(QWidget* piece, QPoint place);
    void stepPiece(QWidget* piece, double progress);

    struct BubbleMotion;
    void stepBubble(const QUuid& id);
    void layOutBubbles();

    void morphCapsule(const QRect& from);
    QRect capsuleTarget(QWidget* capsule) const;

    std::unique_ptr<BuilderCapsuleModel> m_model;
    Dependencies m_deps;
    std::function<CanvasView*()> m_canvasView;
    bool m_fresh = true;

    // centred prompt
    GlassCard* m_prompt = nullptr;
    QLineEdit* m_promptField = nullptr;
    QToolButton* m_promptSend = nullptr;
    QList<QToolButton*> m_chips;
    // docked column
    QWidget* m_narration = nullptr;
    GlassCard* m_questionCard = nullptr;
    QLabel* m_questionText = nullptr;
    QWidget* m_quickReplyColumn = nullptr;
    QList<QToolButton*> m_quickReplies;
    GlassCard* m_replyCard = nullptr;
    QLabel* m_replyText = nullptr;
    GlassCard* m_failureCard = nullptr;
    QLabel* m_failureTitle = nullptr;
    QScrollArea* m_failurePlanScroll = nullptr;
    QLabel* m_failurePlan = nullptr;
    QLabel* m_failureError = nullptr;
    std::optional<QUuid> m_failureTurnID;
    GlassCard* m_smallModelCard = nullptr;
    GlassCard* m_historyPanel = nullptr;
    QScrollArea* m_historyScroll = nullptr;
    QWidget* m_historyList = nullptr;
    QVBoxLayout* m_historyRows = nullptr;
    QList<std::pair<QUuid, QLabel*>> m_historyBubbles;
    GlassCard* m_bar = nullptr;
    QToolButton* m_historyButton = nullptr;
    QToolButton* m_checklistButton = nullptr;
    QStackedWidget* m_barStack = nullptr;
    QLineEdit* m_barField = nullptr;
    QToolButton* m_barSend = nullptr;
    FNodeMark* m_mark = nullptr;
    ShimmerLabel* m_status = nullptr;
    FlowBuilderChecklistView* m_checklist = nullptr;

    std::map<QWidget*, std::unique_ptr<PieceMotion>> m_pieces;
    std::map<QUuid, std::unique_ptr<BubbleMotion>> m_bubbles;
    QList<QUuid> m_bubbleOrder;                  // oldest first, also those going
    std::unique_ptr<UiTween> m_morph;
    QPointer<QWidget> m_morphing;                // the capsule while it morphs
    QRect m_morphFrom;
    double m_morphProgress = 1;
};
