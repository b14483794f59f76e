#pragma once

#include "ai/aiproviderconfig.h"
#include "builder/chatsession.h"
#include "builder/cardsizing.h"
#include "builder/stagingevent.h"
#include "builder/stagingplayer.h"
#include "platform/optionalservice.h"
#include "platform/required.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

class AIService;
class BackgroundQueue;
class CanvasViewModel;
class NodeTypeRegistry;
class WallClock;
class Workflow;
class WorkflowNode;
class WorkflowViewModel;

// The builder of one open flow: binds the flow's editor model and chat to one
// AI provider, runs the chat's turns and answers the capsule's, checklist's
// and header's questions about the chat.
//
// A turn is a main-thread state machine: the request goes to the root's read
// pool (retried on 429, 5xx and transport failures other
// than a time-out) and its reply comes back through a queued call; the reply
// is read, a proposal checked on a scratch flow, sent back to the model for
// at most two repair rounds, and a good one played onto the canvas by a
// staging player, after which the flow is disarmed, disabled and saved.
//
// Main thread only.
class FlowBuilderService final : public QObject {
    Q_OBJECT
public:
    static constexpr int kRequestAttempts = 3;
    static constexpr int kMaxTokens = 8192;
    static inline const QString untitledName = QStringLiteral("Untitled Workflow");
    static inline const QString undoGroupName = QStringLiteral("AI Build");
    static inline const QString requestFailedPrefix = QStringLiteral("The AI request failed: ");
    // What a failed request's text adds when the provider could not be
    // reached at all: what the user can do about it.
    static QString unreachableAdvice(const AIProviderConfig& provider);

    using ClientSignature = std::unique_ptr<AIService>(const AIProviderConfig&, std::stop_token);
    using ClientFactory = std::function<ClientSignature>;

    struct Dependencies {
        Required<const NodeTypeRegistry> registry;
        Required<const WallClock> clock;            // the retry waits and the scratch flows
        // Where each turn's request waits for the provider: the root's read
        // pool (requests of different screens may run side by side).
        Required<BackgroundQueue> requests;
        // Writes the flow after a build (the screen's auto-saver).
        RequiredCall<void(Workflow&)> saver;
        // Switches the flow's triggers off (the screen's coordinator).
        RequiredCall<void(const QUuid&)> disarm;
        // The size of a node's card on the canvas, so added nodes land clear
        // of the cards already there and free notes stack by their height.
        RequiredCall<QSizeF(const WorkflowNode&)> cardSize;
        // Makes the player that puts each checked build onto the canvas (the
        // canvas's choreographer).
        RequiredCall<StagingPlayer*(WorkflowViewModel&, CanvasViewModel&, QObject*)> playerFactory;
        // Makes the client of one request (the root's keychain-backed one; a
        // test's loopback client). Called on the request's worker.
        RequiredCall<ClientSignature> clientFactory;
        // The provider's record as it is now, so a new key or base URL counts
        // at once. Optional by design: without it, or when the provider is
        // gone, each request goes with the record the service was made with.
        OptionalCall<std::optional<AIProviderConfig>(const QUuid&)> currentProvider;
    };

    FlowBuilderService(ChatSession& session, WorkflowViewModel& workflowVM, AIProviderConfig provider,
                       Dependencies dependencies, QObject* parent = nullptr);
    // Stops a request under way; its reply is dropped.
    ~FlowBuilderService() override;

    ChatSession& session() const { return m_session; }
    WorkflowViewModel& workflowVM() const { return m_workflowVM; }
    const AIProviderConfig& provider() const { return m_provider; }
    const NodeTypeRegistry& registry() const { return *m_deps.registry; }

    // Runs one turn; ignored while one runs or for blank text. The canvas
    // view (which may be null) goes to the player factory when the build is
    // played.
    void send(const QString& text, CanvasViewModel& canvasVM, QObject* canvasView);
    // Plays the events, disarms, disables and saves the flow, then hands the
    // events back with live node ids.
    void stageOnCanvas(const QList<StagingEvent>& events, CanvasViewModel& canvasVM, QObject* canvasView,
                       const QHash<QUuid, QUuid>& seed, std::function<void(QList<StagingEvent>)> done);
    bool isTurnRunning() const { return m_turn != nullptr; }
    // The screen goes: a request under way is stopped and its reply dropped;
    // a play is finished at once (its undo step committed, the flow disabled
    // and saved).
    void stop();

    // 0: no provider wanted; 1: keep the service; 2: make a new one.
    static int providerChange(const std::optional<AIProviderConfig>& desired,
                              const std::optional<AIProviderConfig>& current);
    // Billions of parameters read from a model name ("llama3.1:8b" → 8,
    // "8x7b" → 56); none when the name carries no size.
    static std::optional<double> modelSizeBillions(const QString& model);
    static bool isSmallModel(const QString& model);
    // Empty for a flow without nodes, else its canvas summary.
    static QString serializeCanvas(const Workflow& workflow, const NodeTypeRegistry& registry);
    // Node ids of the events through the map (connection ids stay).
    static QList<StagingEvent> remapEvents(const QList<StagingEvent>& events, const QHash<QUuid, QUuid>& liveNodeIDs);

    bool hasBuildTurn() const { return m_session.hasBuildTurn(); }
    QList<StagingEvent> latestBuildEvents() const { return m_session.latestBuildEvents(); }
    bool hasBlockingAttentionItems() const;

    // Fixed texts fed back to the model.
    static const QString& canvasNotEmptyText();
    static const QString& noTriggerText();
    static const QString& noJSONText();

signals:
    // A turn ended, whatever its outcome.
    void turnEnded();

private:
    struct Turn;
    enum class RoundKind { Refining, Repairing };

    void request(const QString& prompt);
    void onReply(quint64 generation, const QString& text, const std::optional<QString>& failure);
    void handleReply(const QString& reply);
    void problem(const QStringList& errors, const QString& plan, RoundKind kind);
    void recordFailure(const QString& text, const QString& plan, const QStringList& errors);
    void endTurn();

    ChatSession& m_session;
    WorkflowViewModel& m_workflowVM;
    AIProviderConfig m_provider;
    Dependencies m_deps;
    std::unique_ptr<Turn> m_turn;
    quint64 m_generation = 0;
    QPointer<StagingPlayer> m_player;
};
