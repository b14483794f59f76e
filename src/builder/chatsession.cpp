#include "builder/chatsession.h"

#include "model/blanktrim.h"
#include "model/observablefield.h"

const QList<StagingEvent>* TurnResult::buildEvents() const
{
    if (const auto* build = std::get_if<Build>(&value))
        return &build->events;
    if (const auto* delta = std::get_if<BuildDelta>(&value))
        return &delta->events;
    return nullptr;
}

ChatSession::ChatSession(QObject* parent) : QObject(parent) { }

void ChatSession::setTurns(const QList<ChatTurn>& turns)
{
    m_turns = turns;
    emit turnsChanged();
}

void ChatSession::appendTurn(const ChatTurn& turn)
{
    m_turns.append(turn);
    emit turnsChanged();
}

void ChatSession::setGenerating(bool isGenerating)
{
    if (storeChanged(m_isGenerating, isGenerating))
        emit isGeneratingChanged();
}

void ChatSession::setStatusText(const QString& statusText)
{
    if (storeChanged(m_statusText, statusText))
        emit statusTextChanged();
}

void ChatSession::setPendingQuestion(const std::optional<AskPayload>& question)
{
    m_pendingQuestion = question;
    emit pendingQuestionChanged();
}

void ChatSession::setPendingReply(const std::optional<QString>& reply)
{
    if (storeChanged(m_pendingReply, reply))
        emit pendingReplyChanged();
}

void ChatSession::setNarrationQueue(const QList<NarrationLine>& queue)
{
    if (storeChanged(m_narrationQueue, queue))
        emit narrationQueueChanged();
}

void ChatSession::appendNarration(const QString& narration)
{
    QList<NarrationLine> queue = m_narrationQueue;
    for (const QString& piece : narration.split(QLatin1Char('\n'))) {
        const QString text = trimmedBlanks(piece);
        if (!text.isEmpty())
            queue.append(NarrationLine{QUuid::createUuid(), text});
    }
    setNarrationQueue(queue);
}

std::optional<NarrationLine> ChatSession::takeNarration()
{
    if (m_narrationQueue.isEmpty())
        return std::nullopt;
    QList<NarrationLine> queue = m_narrationQueue;
    const NarrationLine first = queue.takeFirst();
    setNarrationQueue(queue);
    return first;
}

bool ChatSession::hasBuildTurn() const
{
    return std::any_of(m_turns.begin(), m_turns.end(),
                       [](const ChatTurn& turn) { return turn.result && turn.result->buildEvents(); });
}

QList<StagingEvent> ChatSession::latestBuildEvents() const
{
    for (auto it = m_turns.rbegin(); it != m_turns.rend(); ++it) {
        if (it->result) {
            if (const QList<StagingEvent>* events = it->result->buildEvents())
                return *events;
        }
    }
    return {};
}
