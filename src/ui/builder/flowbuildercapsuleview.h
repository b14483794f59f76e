#pragma once

#include "platform/required.h"
#include "ui/builder/buildercapsulemodel.h"
#include "ui/builder/capsulemotion.h"
#include "ui/builder/capsulewidgets.h"
#include "ui/builder/flowbuilderchecklistview.h"

#include <QPointer>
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
    // The widths the prompt and the column take where the canvas has room;
    // over a narrower canvas they shrink to it, keeping kSideMargin on each
    // side, down to kMinimumWidth.
    static constexpr int kPromptWidth = 560;
    static constexpr int kColumnWidth = 480;
    static constexpr int kSideMargin = 16;
    static constexpr int kMinimumWidth = 280;
    static constexpr int kHistoryMaxHeight = 320;

    struct Dependencies {
        Required<Preferences> preferences;      // the small-model notice's flag
        UiClock clock;                          // narration pacing, the logo's pulse
        Required<ReduceMotionProvider> reduceMotion;
        Required<DesktopOpening> opener;        // the cards' links
    };

    FlowBuilderCapsuleView(FlowBuilderService& service, CanvasViewModel& canvasVM,
                           std::function<CanvasView*()> canvasView, Dependencies dependencies,
                           QWidget* parent = nullptr);
    ~FlowBuilderCapsuleView() override;

    BuilderCapsuleModel& model() const { return *m_model; }
    // The prompt's and the docked column's widths (without the cards'
    // shadows) over the canvas as wide as this view is now.
    int promptWidth() const;
    int columnWidth() const;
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
    void fitWidths();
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

    void morphCapsule(const QRect& from);
    QRect capsuleTarget(QWidget* capsule) const;

    std::unique_ptr<BuilderCapsuleModel> m_model;
    Dependencies m_deps;
    bool m_fresh = true;

    // centred prompt
    GlassCard* m_prompt = nullptr;
    QLineEdit* m_promptField = nullptr;
    QToolButton* m_promptSend = nullptr;
    QList<QToolButton*> m_chips;
    // docked column
    NarrationStack* m_narration = nullptr;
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

    std::unique_ptr<CapsulePieces> m_pieces;
    std::unique_ptr<UiTween> m_morph;
    QPointer<QWidget> m_morphing;                // the capsule while it morphs
    QRect m_morphFrom;
    double m_morphProgress = 1;
};
