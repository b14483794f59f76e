#include "ui/builder/buildercapsulemodel.h"

#include "builder/flowbuilderservice.h"
#include "model/workflow.h"
#include "platform/preferences.h"
#include "ui/canvas/canvasview.h"
#include "ui/editor/canvasviewmodel.h"
#include "ui/editor/workflowviewmodel.h"

#include <algorithm>
#include <cmath>

BuilderCapsuleModel::BuilderCapsuleModel(FlowBuilderService& service, CanvasViewModel& canvasVM,
                                         std::function<CanvasView*()> canvasView, Preferences& preferences,
                                         UiClock clock, QObject* parent)
    : QObject(parent)
    , m_service(service)
    , m_canvasVM(canvasVM)
    , m_canvasView(std::move(canvasView))
    , m_preferences(preferences)
    , m_clock(std::move(clock))
{
    ChatSession& chat = session();
    // A build already in the chat when the capsule appears does not open the
    // checklist; only a newer one does.
    m_seenBuildTurnID = latestBuildTurnID();
    m_wasFreshStart = isFreshStart();
    recomputeAttention();
    connect(&chat, &ChatSession::turnsChanged, this, &BuilderCapsuleModel::onTurnsChanged);
    connect(&chat, &ChatSession::isGeneratingChanged, this, [this] {
        emit barChanged();
        emit inputTextChanged(); // canSend
    });
    connect(&chat, &ChatSession::statusTextChanged, this, &BuilderCapsuleModel::barChanged);
    connect(&chat, &ChatSession::pendingQuestionChanged, this, [this] {
        emit cardsChanged();
        emit barChanged();
    });
    connect(&chat, &ChatSession::pendingReplyChanged, this, &BuilderCapsuleModel::cardsChanged);
    connect(&chat, &ChatSession::narrationQueueChanged, this, &BuilderCapsuleModel::drainNarration);
    Workflow& flow = m_service.workflowVM().workflow();
    connect(&flow, &Workflow::stamped, this, [this] {
        recomputeAttention();
        if (isFreshStart() != m_wasFreshStart) {
            m_wasFreshStart = !m_wasFreshStart;
            emit layoutChanged();
        }
    });
    connect(&flow, &Workflow::nodesChanged, this, [this] {
        if (isFreshStart() != m_wasFreshStart) {
            m_wasFreshStart = !m_wasFreshStart;
            emit layoutChanged();
        }
    });
    connect(&m_preferences, &Preferences::changed, this, [this](const QString& key) {
        if (key == PreferenceKeys::flowBuilderSmallModelNoteDismissed)
            emit cardsChanged();
    });
    drainNarration();
}

BuilderCapsuleModel::~BuilderCapsuleModel()
{
    m_clock.scheduler->cancel(m_drainTimer);
    for (const QUuid& timer : std::as_const(m_expiryTimers))
        m_clock.scheduler->cancel(timer);
}

ChatSession& BuilderCapsuleModel::session() const
{
    return m_service.session();
}

CanvasView* BuilderCapsuleModel::canvasView() const
{
    return m_canvasView ? m_canvasView() : nullptr;
}

// --- view state ---

void BuilderCapsuleModel::setInputText(const QString& text)
{
    if (text == m_inputText)
        return;
    m_inputText = text;
    emit inputTextChanged();
}

void BuilderCapsuleModel::setShowHistory(bool show)
{
    if (show == m_showHistory)
        return;
    m_showHistory = show;
    emit showHistoryChanged();
    emit cardsChanged();
}

void BuilderCapsuleModel::setShowChecklist(bool show)
{
    if (show == m_showChecklist)
        return;
    m_showChecklist = show;
    emit showChecklistChanged();
}

void BuilderCapsuleModel::dismissFailure(const QUuid& turnID)
{
    m_dismissedFailureTurnID = turnID;
    emit cardsChanged();
}

bool BuilderCapsuleModel::smallModelNoteDismissed() const
{
    return m_preferences.boolValue(PreferenceKeys::flowBuilderSmallModelNoteDismissed, false);
}

void BuilderCapsuleModel::dismissSmallModelNote()
{
    m_preferences.setValue(PreferenceKeys::flowBuilderSmallModelNoteDismissed, true);
    emit cardsChanged();
}

QList<NarrationLine> BuilderCapsuleModel::visibleBubbles() const
{
    return m_displayedBubbles.mid(std::max<qsizetype>(0, m_displayedBubbles.size() - kVisibleBubbles));
}

// --- derived ---

bool BuilderCapsuleModel::isFreshStart() const
{
    return m_service.workflowVM().workflow().nodes().isEmpty() && session().turns().isEmpty();
}

std::optional<QUuid> BuilderCapsuleModel::latestBuildTurnID() const
{
    const QList<ChatTurn>& turns = session().turns();
    for (auto turn = turns.crbegin(); turn != turns.crend(); ++turn)
        if (turn->result && turn->result->buildEvents())
            return turn->id;
    return std::nullopt;
}

std::optional<ChatTurn> BuilderCapsuleModel::visibleFailureTurn() const
{
    const QList<ChatTurn>& turns = session().turns();
    if (turns.isEmpty())
        return std::nullopt;
    const ChatTurn& newest = turns.last();
    if (!newest.result || !std::holds_alternative<TurnResult::Failure>(newest.result->value))
        return std::nullopt;
    if (m_dismissedFailureTurnID == newest.id)
        return std::nullopt;
    return newest;
}

bool BuilderCapsuleModel::showsSmallModelNote() const
{
    return !smallModelNoteDismissed() && m_service.hasBuildTurn()
        && FlowBuilderService::isSmallModel(m_service.provider().defaultModel);
}

bool BuilderCapsuleModel::canSend() const
{
    return !m_inputText.trimmed().isEmpty() && !session().isGenerating();
}

bool BuilderCapsuleModel::isGenerating() const
{
    return session().isGenerating();
}

QString BuilderCapsuleModel::inputPlaceholder() const
{
    if (session().pendingQuestion())
        return QStringLiteral("Type an answer…");
    if (!session().turns().isEmpty())
        return QStringLiteral("Refine this workflow…");
    return centredPlaceholder();
}

QString BuilderCapsuleModel::workingStatusText() const
{
    const QString& status = session().statusText();
    return status.isEmpty() ? QStringLiteral("Working…") : status;
}

bool BuilderCapsuleModel::historyButtonEnabled() const
{
    return !session().turns().isEmpty();
}

bool BuilderCapsuleModel::showsChecklistButton() const
{
    return m_service.hasBuildTurn();
}

AttentionState BuilderCapsuleModel::overallChecklistState() const
{
    AttentionState worst = AttentionState::Green;
    for (const AttentionItem& item : m_attentionItems)
        worst = std::min(worst, item.state);
    return worst;
}

BuilderCapsuleModel::ChecklistGroups BuilderCapsuleModel::checklistGroups() const
{
    ChecklistGroups groups;
    for (const AttentionItem& item : m_attentionItems) {
        (item.state == AttentionState::Red ? groups.red : item.state == AttentionState::Amber ? groups.amber : groups.green)
            .append(item);
        groups.blocking = groups.blocking || item.isBlocking;
    }
    groups.summary = checklistSummary(int(groups.red.size()), int(groups.amber.size()));
    return groups;
}

void BuilderCapsuleModel::recomputeAttention()
{
    const QList<AttentionItem> items = buildAttentionItems(m_service.latestBuildEvents(),
                                                           m_service.workflowVM().workflow(), m_service.registry());
    // Item ids are new on every build of the list; compare without them.
    const auto same = [](const QList<AttentionItem>& a, const QList<AttentionItem>& b) {
        if (a.size() != b.size())
            return false;
        for (qsizetype i = 0; i < a.size(); ++i) {
            AttentionItem left = a[i];
            left.id = b[i].id;
            if (!(left == b[i]))
                return false;
        }
        return true;
    };
    if (same(items, m_attentionItems))
        return;
    m_attentionItems = items;
    emit attentionChanged();
}

void BuilderCapsuleModel::onTurnsChanged()
{
    recomputeAttention();
    emit barChanged();
    emit cardsChanged();
    emit historyChanged();
    if (isFreshStart() != m_wasFreshStart) {
        m_wasFreshStart = !m_wasFreshStart;
        emit layoutChanged();
    }
    // After each new build, once, the checklist opens by itself.
    const std::optional<QUuid> latest = latestBuildTurnID();
    if (latest == m_seenBuildTurnID)
        return;
    m_seenBuildTurnID = latest;
    if (!latest || latest == m_lastChecklistTurnID)
        return;
    m_lastChecklistTurnID = latest;
    setShowChecklist(true);
}

// --- texts ---

const QStringList& BuilderCapsuleModel::suggestions()
{
    static const QStringList texts{QStringLiteral("Organize my Downloads into folders by type"),
                                   QStringLiteral("OCR screenshots and save the text"),
                                   QStringLiteral("Rename new photos by the date they were taken")};
    return texts;
}

const QString& BuilderCapsuleModel::centredPlaceholder()
{
    static const QString text = QStringLiteral("Describe a workflow to build…");
    return text;
}

QString BuilderCapsuleModel::failureTitle(const QString& plan)
{
    return plan.trimmed().isEmpty()
        ? QStringLiteral("I couldn't complete this request — nothing was changed on your canvas.")
        : QStringLiteral("I couldn't build this automatically — here's the plan to follow by hand:");
}

QString BuilderCapsuleModel::turnDisplayText(const ChatTurn& turn)
{
    if (turn.role == TurnRole::User || !turn.result)
        return turn.text;
    return std::visit(
        [](const auto& result) -> QString {
            using T = std::decay_t<decltype(result)>;
            if constexpr (std::is_same_v<T, TurnResult::Ask> || std::is_same_v<T, TurnResult::Reply>)
                return result.message;
            else if constexpr (std::is_same_v<T, TurnResult::Build>)
                return QStringLiteral("Built \"") + result.draft.name + QStringLiteral("\" — ") + result.draft.plan;
            else if constexpr (std::is_same_v<T, TurnResult::BuildDelta>)
                return QStringLiteral("Updated the workflow — ") + result.delta.plan;
            else
                return QStringLiteral("Couldn't build this automatically.\n")
                    + (result.plan.isEmpty() ? result.errors.join(QLatin1Char('\n')) : result.plan);
        },
        turn.result->value);
}

QString BuilderCapsuleModel::checklistSummary(int red, int amber)
{
    if (red == 0 && amber == 0)
        return QStringLiteral("All clear");
    QStringList parts;
    if (red > 0)
        parts << QString::number(red) + (red == 1 ? QStringLiteral(" needs you") : QStringLiteral(" need you"));
    if (amber > 0)
        parts << QString::number(amber) + QStringLiteral(" to verify");
    return parts.join(QStringLiteral(" · "));
}

const QString& BuilderCapsuleModel::smallModelNoteText()
{
    static const QString text = QStringLiteral("Smaller models build simpler drafts — expect to fix more in review.");
    return text;
}

const QString& BuilderCapsuleModel::blockingFooterText()
{
    static const QString text = QStringLiteral("Triggers stay off until the required fields are filled.");
    return text;
}

// --- shimmer ---

const QList<QColor>& BuilderCapsuleModel::shimmerPalette()
{
    static const QList<QColor> palette{QColor(247, 86, 83), QColor(244, 178, 43), QColor(53, 198, 139),
                                       QColor(45, 173, 237), QColor(144, 115, 230)};
    return palette;
}

QGradientStops BuilderCapsuleModel::shimmerGradient(double phase)
{
    const QList<QColor>& palette = shimmerPalette();
    const int n = int(palette.size());
    QGradientStops stops;
    for (int i = 0; i <= n; ++i) {
        const double x = double(i) / n + phase;
        stops.append({x - std::trunc(x), palette[i % n]});
    }
    std::stable_sort(stops.begin(), stops.end(), [](const QGradientStop& a, const QGradientStop& b) {
        return a.first < b.first;
    });
    return stops;
}

double BuilderCapsuleModel::shimmerPhase(double secondsSinceReference)
{
    return std::fmod(secondsSinceReference, kShimmerPeriod) / kShimmerPeriod;
}

// --- actions ---

bool BuilderCapsuleModel::send(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || session().isGenerating())
        return false;
    CanvasView* canvas = canvasView();
    if (!canvas)
        return false;
    setInputText(QString());
    if (m_dismissedFailureTurnID) {
        m_dismissedFailureTurnID.reset();
        emit cardsChanged();
    }
    setShowHistory(false);
    m_service.send(trimmed, m_canvasVM, canvas);
    return true;
}

void BuilderCapsuleModel::review(const AttentionItem& item)
{
    m_service.workflowVM().selection().setNodeIDs({item.nodeID});
    setShowChecklist(false);
}

// --- narration ---

void BuilderCapsuleModel::drainNarration()
{
    if (m_isDraining || session().narrationQueue().isEmpty())
        return;
    m_isDraining = true;
    drainStep();
}

void BuilderCapsuleModel::drainStep()
{
    const std::optional<NarrationLine> line = session().takeNarration();
    if (!line) {
        m_isDraining = false;
        drainNarration();
        return;
    }
    m_displayedBubbles.append(*line);
    emit bubblesChanged();
    const QUuid expiry = QUuid::createUuid();
    m_expiryTimers.append(expiry);
    const QPointer<BuilderCapsuleModel> self(this);
    m_clock.scheduler->schedule(expiry, kBubbleLife, [self, expiry, id = line->id] {
        if (!self)
            return;
        self->m_expiryTimers.removeOne(expiry);
        self->m_displayedBubbles.removeIf([&](const NarrationLine& shown) { return shown.id == id; });
        emit self->bubblesChanged();
    });
    m_clock.scheduler->schedule(m_drainTimer, kNarrationPacing, [self] {
        if (self)
            self->drainStep();
    });
}
