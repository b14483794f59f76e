#include "builder/flowbuilderservice.h"

#include "ai/aiexecutionerror.h"
#include "ai/airetry.h"
#include "ai/aiservice.h"
#include "builder/attentionitems.h"
#include "builder/builderprompt.h"
#include "builder/canvastext.h"
#include "builder/draftparser.h"
#include "builder/graphapplier.h"
#include "builder/graphautolayout.h"
#include "catalog/nodetyperegistry.h"
#include "model/uuidtext.h"
#include "model/workflow.h"
#include "platform/backgroundqueue.h"
#include "platform/mainthreadcall.h"
#include "platform/wallclock.h"
#include "ui/editor/canvasviewmodel.h"
#include "ui/editor/workflowviewmodel.h"

#include <QRegularExpression>

#include <algorithm>

struct FlowBuilderService::Turn {
    QString request;
    QString context;      // the first user message: the base of every repair message
    QString systemPrompt; // the same for every request of the turn
    QMap<QString, QUuid> refMap;
    int round = 0;
    QString reply;
    QPointer<CanvasViewModel> canvasVM;
    QPointer<QObject> canvasView;
    std::stop_source stop;
};

namespace {

const QString& thinkingStatus()
{
    static const QString text = QStringLiteral("Thinking…");
    return text;
}

const QString kAnchorKey = QStringLiteral("anchorNodeID");

// The appliers anchor a note on the scratch flow only; the canvas makes its
// nodes afresh from the events. Each added note's anchor travels as a value
// of its own, right after the note, which the play writes with the live id
// of the anchor.
QList<StagingEvent> withNoteAnchors(const QList<StagingEvent>& events, const Workflow& scratch)
{
    QList<StagingEvent> result;
    result.reserve(events.size());
    for (const StagingEvent& event : events) {
        result.append(event);
        const auto* added = event.as<StagingEvent::NodeAdded>();
        if (!added || added->typeID != QLatin1String("note"))
            continue;
        if (const WorkflowNodePtr note = scratch.node(added->nodeID))
            if (const std::optional<QUuid> anchor = noteAnchorID(*note))
                result.append(StagingEvent::ConfigFilled { added->nodeID, kAnchorKey, AnyCodable(uuidText(*anchor)) });
    }
    return result;
}

} // namespace

const QString& FlowBuilderService::canvasNotEmptyText()
{
    static const QString text = QStringLiteral(
        "The canvas already contains nodes. Respond with the delta \"ops\" build shape against the refs shown in "
        "# Current Canvas - do not re-emit the full workflow.");
    return text;
}

const QString& FlowBuilderService::noTriggerText()
{
    static const QString text = QStringLiteral(
        "The workflow has no trigger node. Every workflow must begin with exactly one trigger (a 'trigger.*' typeID) "
        "that feeds the rest of the graph — it is the entry point that starts execution. Emitters (like Resource "
        "Monitor), conditions, actions, and AI nodes can never start a flow on their own. For anything periodic "
        "(monitoring, streaming, 'every N minutes', 'on a schedule'), add a 'trigger.schedule' node and connect it "
        "to the entry node(s).");
    return text;
}

const QString& FlowBuilderService::noJSONText()
{
    static const QString text = QStringLiteral(
        "The response did not contain a complete, parseable JSON object — it may have been cut off. Respond with "
        "exactly one complete, valid JSON object and nothing else.");
    return text;
}

FlowBuilderService::FlowBuilderService(ChatSession& session, WorkflowViewModel& workflowVM, AIProviderConfig provider,
                                       Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_workflowVM(workflowVM)
    , m_provider(std::move(provider))
    , m_deps(std::move(dependencies))
{
}

FlowBuilderService::~FlowBuilderService()
{
    stop();
}

// --- pure parts ---

int FlowBuilderService::providerChange(const std::optional<AIProviderConfig>& desired,
                                       const std::optional<AIProviderConfig>& current)
{
    if (!desired)
        return 0;
    if (!current)
        return 2;
    if (desired->id == current->id && desired->defaultModel == current->defaultModel)
        return 1;
    return 2;
}

std::optional<double> FlowBuilderService::modelSizeBillions(const QString& model)
{
    static const QRegularExpression experts(QStringLiteral("(\\d+)x(\\d+(?:\\.\\d+)?)b(?![a-z0-9])"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression single(QStringLiteral("(?:^|[^0-9.])(\\d+(?:\\.\\d+)?)b(?![a-z0-9])"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    const QString name = model.toLower();
    if (const QRegularExpressionMatch match = experts.match(name); match.hasMatch()) {
        bool countRead = false;
        bool sizeRead = false;
        const double count = match.captured(1).toDouble(&countRead);
        const double size = match.captured(2).toDouble(&sizeRead);
        if (countRead && sizeRead)
            return count * size;
    }
    std::optional<double> largest;
    for (auto it = single.globalMatch(name); it.hasNext();) {
        bool read = false;
        const double value = it.next().captured(1).toDouble(&read);
        if (read)
            largest = std::max(largest.value_or(value), value);
    }
    return largest;
}

bool FlowBuilderService::isSmallModel(const QString& model)
{
    const std::optional<double> size = modelSizeBillions(model);
    return size && *size <= 8.0;
}

QString FlowBuilderService::serializeCanvas(const Workflow& workflow, const NodeTypeRegistry& registry)
{
    if (workflow.nodes().isEmpty())
        return {};
    return canvasSummaryText(workflow, registry);
}

QList<StagingEvent> FlowBuilderService::remapEvents(const QList<StagingEvent>& events,
                                                    const QHash<QUuid, QUuid>& liveNodeIDs)
{
    if (liveNodeIDs.isEmpty())
        return events;
    const auto live = [&](const QUuid& id) { return liveNodeIDs.value(id, id); };
    QList<StagingEvent> remapped;
    remapped.reserve(events.size());
    for (StagingEvent event : events) {
        std::visit(
            [&](auto& value) {
                using T = std::decay_t<decltype(value)>;
                if constexpr (std::is_same_v<T, StagingEvent::NodeAdded> || std::is_same_v<T, StagingEvent::ConfigFilled>
                              || std::is_same_v<T, StagingEvent::ConfigWarning>) {
                    value.nodeID = live(value.nodeID);
                }
                if constexpr (std::is_same_v<T, StagingEvent::ConfigFilled>) {
                    if (value.key == kAnchorKey) {
                        const QUuid anchor = QUuid::fromString(value.value.stringValue().value_or(QString()));
                        if (!anchor.isNull() && liveNodeIDs.contains(anchor))
                            value.value = AnyCodable(uuidText(liveNodeIDs.value(anchor)));
                    }
                } else if constexpr (std::is_same_v<T, StagingEvent::ConnectionAdded>) {
                    value.sourceNodeID = live(value.sourceNodeID);
                    value.targetNodeID = live(value.targetNodeID);
                }
            },
            event.value);
        remapped.append(std::move(event));
    }
    return remapped;
}

bool FlowBuilderService::hasBlockingAttentionItems() const
{
    if (!hasBuildTurn())
        return false;
    return hasBlockingItems(buildAttentionItems(latestBuildEvents(), m_workflowVM.workflow(), registry()));
}

// --- the turn ---

void FlowBuilderService::send(const QString& text, CanvasViewModel& canvasVM, QObject* canvasView)
{
    if (m_session.isGenerating() || m_turn)
        return;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    m_session.setPendingQuestion(std::nullopt);
    m_session.setPendingReply(std::nullopt);
    const QList<ChatTurn> history = m_session.turns();
    m_session.appendTurn(ChatTurn { QUuid::createUuid(), TurnRole::User, trimmed, std::nullopt });
    m_session.setGenerating(true);
    m_session.setStatusText(thinkingStatus());

    const Workflow& flow = m_workflowVM.workflow();
    auto turn = std::make_unique<Turn>();
    turn->request = trimmed;
    for (const CanvasNodeRef& entry : canvasOrderedNodes(flow))
        turn->refMap.insert(entry.ref, entry.node->id());
    turn->systemPrompt = BuilderPrompt::systemPrompt(registry(), isSmallModel(m_provider.defaultModel));
    turn->context = BuilderPrompt::buildContext(history, serializeCanvas(flow, *m_deps.registry), trimmed);
    turn->canvasVM = &canvasVM;
    turn->canvasView = canvasView;
    m_turn = std::move(turn);
    request(m_turn->context);
}

void FlowBuilderService::request(const QString& prompt)
{
    AICompletionRequest completion;
    completion.prompt = prompt;
    completion.systemPrompt = m_turn->systemPrompt;
    completion.model = m_provider.defaultModel;
    completion.temperature = 0.0;
    completion.maxTokens = kMaxTokens;
    // The record as it is now: a key or base URL changed since the service
    // was made counts at once.
    AIProviderConfig record = m_provider;
    if (m_deps.currentProvider)
        if (const std::optional<AIProviderConfig> now = m_deps.currentProvider(m_provider.id))
            record = *now;
    const quint64 generation = ++m_generation;
    using Reply = std::pair<QString, std::optional<QString>>;
    m_deps.requests->run(
        this,
        [completion, record, factory = m_deps.clientFactory, clock = m_deps.clock.get(),
         stop = m_turn->stop.get_token()]() -> Reply {
            try {
                const std::unique_ptr<AIService> client = factory(record, stop);
                return {withAIRetry(kRequestAttempts, *clock, stop, [&] { return client->complete(completion); }).text,
                        std::nullopt};
            } catch (const AITransportError& error) {
                QString text = QString::fromUtf8(error.what()).trimmed();
                if (error.error().kind == HttpError::Kind::CannotConnect) {
                    // curl's text ends without a stop: the advice is a sentence of its own.
                    if (!text.isEmpty() && !text.endsWith(QLatin1Char('.')) && !text.endsWith(QLatin1Char('!'))
                        && !text.endsWith(QLatin1Char('?')))
                        text += QLatin1Char('.');
                    text += QLatin1Char(' ') + unreachableAdvice(record);
                }
                return {QString(), text};
            } catch (const std::exception& error) {
                return {QString(), QString::fromUtf8(error.what())};
            } catch (...) {
                return {QString(), QStringLiteral("unknown error")};
            }
        },
        [this, generation](const Reply& reply) { onReply(generation, reply.first, reply.second); });
}

QString FlowBuilderService::unreachableAdvice(const AIProviderConfig& provider)
{
    const QString name = provider.name.trimmed().isEmpty() ? QStringLiteral("the provider") : provider.name.trimmed();
    const QString where = provider.baseURL.trimmed().isEmpty()
        ? QStringLiteral("Nothing answered.")
        : QStringLiteral("Nothing answered at %1.").arg(provider.baseURL.trimmed());
    return where + QStringLiteral(" Start %1 and try again, or add a provider in Settings → AI Providers.").arg(name);
}

void FlowBuilderService::onReply(quint64 generation, const QString& text, const std::optional<QString>& failure)
{
    if (!m_turn || generation != m_generation)
        return; // stopped meanwhile: the reply is dropped
    if (failure) {
        recordFailure(QString(), QString(), { requestFailedPrefix + *failure });
        endTurn();
        return;
    }
    m_turn->reply = text;
    handleReply(text);
}

void FlowBuilderService::handleReply(const QString& reply)
{
    m_session.setStatusText(QStringLiteral("Reading the response…"));
    const DraftParser::Parsed parsed = DraftParser::parse(reply);
    Workflow& live = m_workflowVM.workflow();

    if (const auto* ask = std::get_if<DraftParser::Ask>(&parsed)) {
        m_session.appendTurn(
            ChatTurn { QUuid::createUuid(), TurnRole::Assistant, reply, TurnResult(TurnResult::Ask { ask->message }) });
        m_session.setPendingQuestion(AskPayload { ask->message, ask->quickReplies });
        endTurn();
        return;
    }
    if (const auto* answer = std::get_if<DraftParser::Reply>(&parsed)) {
        m_session.appendTurn(ChatTurn { QUuid::createUuid(), TurnRole::Assistant, reply,
                                        TurnResult(TurnResult::Reply { answer->message }) });
        m_session.setPendingReply(answer->message);
        endTurn();
        return;
    }
    if (const auto* malformed = std::get_if<DraftParser::Malformed>(&parsed)) {
        problem({ malformed->hint }, reply, RoundKind::Refining);
        return;
    }
    if (std::get_if<DraftParser::Unparseable>(&parsed)) {
        problem({ noJSONText() }, reply, RoundKind::Refining);
        return;
    }
    const auto errorTexts = [](const QList<ApplyError>& errors) {
        QStringList texts;
        for (const ApplyError& error : errors)
            texts << error.message();
        return texts;
    };
    const QPointer<CanvasViewModel> canvasVM = m_turn->canvasVM;
    if (!canvasVM) {
        recordFailure(reply, QString(), { QStringLiteral("The canvas is no longer open.") });
        endTurn();
        return;
    }
    const QPointer<FlowBuilderService> self(this);

    if (const auto* build = std::get_if<DraftParser::Build>(&parsed)) {
        const FlowDraft& draft = build->draft;
        if (!live.nodes().isEmpty()) {
            problem({ canvasNotEmptyText() }, draft.plan, RoundKind::Refining);
            return;
        }
        m_session.setStatusText(QStringLiteral("Validating the draft…"));
        Workflow scratch(QUuid::createUuid(), draft.name, registry(), *m_deps.clock);
        const GraphApplier::Result result = GraphApplier::applyDraft(draft, scratch, registry(), m_deps.cardSize);
        if (!result) {
            problem(errorTexts(result.error()), draft.plan, RoundKind::Refining);
            return;
        }
        const bool hasTrigger = std::any_of(scratch.nodes().begin(), scratch.nodes().end(), [](const WorkflowNodePtr& node) {
            return node->typeID().startsWith(QLatin1String("trigger."));
        });
        if (!hasTrigger) {
            problem({ noTriggerText() }, draft.plan, RoundKind::Repairing);
            return;
        }
        if (live.name() == untitledName && !draft.name.isEmpty())
            live.setName(draft.name);
        stageOnCanvas(withNoteAnchors(*result, scratch), *canvasVM, m_turn->canvasView, {}, [self, draft, reply](QList<StagingEvent> events) {
            if (!self)
                return;
            self->m_session.appendTurn(ChatTurn { QUuid::createUuid(), TurnRole::Assistant, reply,
                                                  TurnResult(TurnResult::Build { draft, std::move(events) }) });
            self->endTurn();
        });
        return;
    }
    if (const auto* change = std::get_if<DraftParser::BuildDelta>(&parsed)) {
        const FlowDraftDelta& delta = change->delta;
        m_session.setStatusText(QStringLiteral("Validating the changes…"));
        const std::unique_ptr<Workflow> copy = Workflow::fromSnapshot(live.snapshot(), registry(), *m_deps.clock);
        const GraphApplier::Result result = GraphApplier::applyDelta(delta, *copy, m_turn->refMap, registry(), m_deps.cardSize);
        if (!result) {
            problem(errorTexts(result.error()), delta.plan, RoundKind::Refining);
            return;
        }
        QHash<QUuid, QUuid> seed;
        for (const QUuid& id : live.nodes().keys())
            seed.insert(id, id);
        stageOnCanvas(withNoteAnchors(*result, *copy), *canvasVM, m_turn->canvasView, seed, [self, delta, reply](QList<StagingEvent> events) {
            if (!self)
                return;
            self->m_session.appendTurn(ChatTurn { QUuid::createUuid(), TurnRole::Assistant, reply,
                                                  TurnResult(TurnResult::BuildDelta { delta, std::move(events) }) });
            self->endTurn();
        });
    }
}

void FlowBuilderService::problem(const QStringList& errors, const QString& plan, RoundKind kind)
{
    if (m_turn->round > 1) {
        recordFailure(m_turn->reply, plan, errors);
        endTurn();
        return;
    }
    ++m_turn->round;
    const QString prefix = kind == RoundKind::Refining ? QStringLiteral("Refining the draft (round ")
                                                       : QStringLiteral("Repairing the draft (round ");
    m_session.setStatusText(prefix + QString::number(m_turn->round) + QStringLiteral(")…"));
    request(BuilderPrompt::repairPrompt(m_turn->context, m_turn->reply, errors));
}

void FlowBuilderService::recordFailure(const QString& text, const QString& plan, const QStringList& errors)
{
    m_session.appendTurn(
        ChatTurn { QUuid::createUuid(), TurnRole::Assistant, text, TurnResult(TurnResult::Failure { plan, errors }) });
    m_session.setPendingQuestion(std::nullopt);
    m_session.setPendingReply(std::nullopt);
}

void FlowBuilderService::endTurn()
{
    m_turn.reset();
    m_session.setGenerating(false);
    m_session.setStatusText(QString());
    emit turnEnded();
}

// --- staging ---

void FlowBuilderService::stageOnCanvas(const QList<StagingEvent>& events, CanvasViewModel& canvasVM,
                                       QObject* canvasView, const QHash<QUuid, QUuid>& seed,
                                       std::function<void(QList<StagingEvent>)> done)
{
    m_session.setStatusText(QStringLiteral("Building on the canvas…"));
    // No trigger may fire while the flow is rebuilt.
    if (m_workflowVM.isArmed())
        m_deps.disarm(m_workflowVM.workflow().id());
    StagingPlayer* player = m_deps.playerFactory(m_workflowVM, canvasVM, canvasView);
    if (!player->parent())
        player->setParent(this);
    player->narrationHandler = [session = QPointer<ChatSession>(&m_session)](const QString& text) {
        if (session)
            session->appendNarration(text);
    };
    m_player = player;
    const QPointer<FlowBuilderService> self(this);
    player->play(events, undoGroupName, seed, [self, player, events, done = std::move(done)] {
        if (!self)
            return;
        Workflow& flow = self->m_workflowVM.workflow();
        // The user may have armed the flow during the play; it stays off
        // until the build has been reviewed.
        if (self->m_workflowVM.isArmed())
            self->m_deps.disarm(flow.id());
        flow.setEnabled(false);
        self->m_deps.saver(flow);
        const QList<StagingEvent> remapped = remapEvents(events, player->liveNodeIDs());
        player->deleteLater();
        if (done)
            done(remapped);
    });
}

void FlowBuilderService::stop()
{
    if (!m_turn)
        return;
    m_turn->stop.request_stop();
    ++m_generation; // a reply still to come is dropped
    if (m_player && m_player->isPlaying()) {
        // The play ends now and its continuation records the build.
        m_player->handleWindowWillClose();
        if (!m_turn)
            return;
    }
    endTurn();
}
