#pragma once

#include "builder/attentionitems.h"
#include "builder/chatsession.h"
#include "ui/common/uiclock.h"

#include <QColor>
#include <QGradientStops>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>

class CanvasView;
class CanvasViewModel;
class FlowBuilderService;
class Preferences;

// Everything the builder's capsule knows apart from drawing: its view state
// (the typed text, the open panels, the dismissed failure, the narration
// bubbles on screen), the values it derives from the chat and the flow, its
// texts, and what its buttons do. The widgets read it and call it; tests
// drive it without pixels.
//
// The attention list is recomputed when the chat or the flow changes, never
// per paint. Narration pacing (one bubble per 0.8 s, each living 3 s) runs on
// the clock's scheduler. Main thread only; lives as long as the capsule.
class BuilderCapsuleModel final : public QObject {
    Q_OBJECT
public:
    static constexpr double kNarrationPacing = 0.8;
    static constexpr double kBubbleLife = 3.0;
    static constexpr int kVisibleBubbles = 3;
    static constexpr double kShimmerPeriod = 1.8;

    struct ChecklistGroups {
        QList<AttentionItem> red;
        QList<AttentionItem> amber;
        QList<AttentionItem> green;
        bool blocking = false;
        QString summary;
    };

    BuilderCapsuleModel(FlowBuilderService& service, CanvasViewModel& canvasVM,
                        std::function<CanvasView*()> canvasView, Preferences& preferences, UiClock clock,
                        QObject* parent = nullptr);
    ~BuilderCapsuleModel() override;

    FlowBuilderService& service() const { return m_service; }
    ChatSession& session() const;
    // The canvas the chat builds on; none while it is not there yet.
    CanvasView* canvasView() const;

    // --- view state ---
    const QString& inputText() const { return m_inputText; }
    void setInputText(const QString& text);
    bool showHistory() const { return m_showHistory; }
    void setShowHistory(bool show);
    void toggleHistory() { setShowHistory(!m_showHistory); }
    void closeHistory() { setShowHistory(false); }
    bool showChecklist() const { return m_showChecklist; }
    void setShowChecklist(bool show);
    void dismissFailure(const QUuid& turnID);
    bool smallModelNoteDismissed() const;
    // For good: also in other flows and after a restart.
    void dismissSmallModelNote();
    const QList<NarrationLine>& displayedBubbles() const { return m_displayedBubbles; }
    // The newest three, oldest first.
    QList<NarrationLine> visibleBubbles() const;
    bool isDrainingNarration() const { return m_isDraining; }

    // --- derived ---
    bool isFreshStart() const;
    std::optional<QUuid> latestBuildTurnID() const;
    std::optional<ChatTurn> visibleFailureTurn() const;
    bool showsSmallModelNote() const;
    bool canSend() const;
    bool isGenerating() const;
    QString inputPlaceholder() const;
    // The status line of the working bar: "Working…" while the status is empty.
    QString workingStatusText() const;
    bool historyButtonEnabled() const;
    bool showsChecklistButton() const;
    const QList<AttentionItem>& attentionItems() const { return m_attentionItems; }
    AttentionState overallChecklistState() const;
    ChecklistGroups checklistGroups() const;

    // --- texts ---
    static const QStringList& suggestions();
    static const QString& centredPlaceholder();
    // The failure card's title: the plan to follow by hand, or nothing changed.
    static QString failureTitle(const QString& plan);
    static QString turnDisplayText(const ChatTurn& turn);
    static QString checklistSummary(int red, int amber);
    static const QString& smallModelNoteText();
    static const QString& blockingFooterText();

    // --- shimmer ---
    static const QList<QColor>& shimmerPalette();
    // Six stops, sorted by location, sliding right as the phase grows.
    static QGradientStops shimmerGradient(double phase);
    // (t mod 1.8) / 1.8 for t seconds since 1 January 2001, 00:00 UTC.
    static double shimmerPhase(double secondsSinceReference);

    // --- actions ---
    // Sends the trimmed text unless it is blank, a turn runs or the canvas is
    // not there yet; then the field empties, the dismissal and the history
    // close. True when sent.
    bool send(const QString& text);
    bool submitInput() { return send(m_inputText); }
    // Selects exactly the item's node and closes the checklist.
    void review(const AttentionItem& item);

signals:
    void inputTextChanged();
    void showHistoryChanged();
    void showChecklistChanged();
    // Centred prompt or docked column.
    void layoutChanged();
    // The question, reply, failure or small-model card may have changed.
    void cardsChanged();
    void bubblesChanged();
    // The chat's turns changed (the history panel's rows).
    void historyChanged();
    // The bar's mode, status, placeholder or buttons.
    void barChanged();
    void attentionChanged();

private:
    void recomputeAttention();
    void onTurnsChanged();
    void drainNarration();
    void drainStep();

    FlowBuilderService& m_service;
    CanvasViewModel& m_canvasVM;
    std::function<CanvasView*()> m_canvasView;
    Preferences& m_preferences;
    UiClock m_clock;

    QString m_inputText;
    bool m_showHistory = false;
    bool m_showChecklist = false;
    std::optional<QUuid> m_lastChecklistTurnID;
    std::optional<QUuid> m_seenBuildTurnID;
    std::optional<QUuid> m_dismissedFailureTurnID;
    QList<NarrationLine> m_displayedBubbles;
    bool m_isDraining = false;
    bool m_wasFreshStart = false;
    QList<AttentionItem> m_attentionItems;
    const QUuid m_drainTimer = QUuid::createUuid();
    QList<QUuid> m_expiryTimers;
};
