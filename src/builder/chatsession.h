#pragma once

#include "builder/flowdraft.h"
#include "builder/stagingevent.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <variant>

enum class TurnRole { User, Assistant };

// The model's clarifying question with the answers offered as buttons.
struct AskPayload {
    QString message;
    QStringList quickReplies;
    bool operator==(const AskPayload&) const = default;
};

// The outcome an assistant turn records.
struct TurnResult {
    struct Ask {
        QString message;
        bool operator==(const Ask&) const = default;
    };
    struct Reply {
        QString message;
        bool operator==(const Reply&) const = default;
    };
    struct Build {
        FlowDraft draft;
        QList<StagingEvent> events; // as played onto the canvas
        bool operator==(const Build&) const = default;
    };
    struct BuildDelta {
        FlowDraftDelta delta;
        QList<StagingEvent> events;
        bool operator==(const BuildDelta&) const = default;
    };
    struct Failure {
        QString plan;
        QStringList errors;
        bool operator==(const Failure&) const = default;
    };
    using Case = std::variant<Ask, Reply, Build, BuildDelta, Failure>;

    Case value;

    template <typename T>
        requires(!std::is_same_v<std::decay_t<T>, TurnResult> && std::is_constructible_v<Case, T>)
    TurnResult(T result) : value(std::move(result)) { }

    // Build and buildDelta carry staging events; the others never do.
    const QList<StagingEvent>* buildEvents() const;

    bool operator==(const TurnResult&) const = default;
};

struct ChatTurn {
    QUuid id = QUuid::createUuid();
    TurnRole role = TurnRole::User;
    // The request as sent (trimmed) on a user turn; the raw reply, or empty
    // when the request failed, on an assistant turn.
    QString text;
    std::optional<TurnResult> result; // present on every assistant turn

    bool operator==(const ChatTurn&) const = default;
};

// One line the capsule shows while a change is played: never empty, no
// blanks or tabs at either end.
struct NarrationLine {
    QUuid id = QUuid::createUuid();
    QString text;
    bool operator==(const NarrationLine&) const = default;
};

// The builder conversation of one open flow: the transcript, whether a
// request runs, its status line, the open question and reply, and the
// narration waiting to be shown. Stores and announces; the builder service
// drives it. `isGenerating`, `statusText`, `pendingReply` and
// `narrationQueue` announce only a changed value; `turns` and
// `pendingQuestion` announce every write. Main thread only.
class ChatSession : public QObject {
    Q_OBJECT

public:
    explicit ChatSession(QObject* parent = nullptr);

    const QList<ChatTurn>& turns() const { return m_turns; }
    bool isGenerating() const { return m_isGenerating; }
    const QString& statusText() const { return m_statusText; }
    const std::optional<AskPayload>& pendingQuestion() const { return m_pendingQuestion; }
    const std::optional<QString>& pendingReply() const { return m_pendingReply; }
    const QList<NarrationLine>& narrationQueue() const { return m_narrationQueue; }

    void setTurns(const QList<ChatTurn>& turns);
    void appendTurn(const ChatTurn& turn);
    void setGenerating(bool isGenerating);
    void setStatusText(const QString& statusText);
    void setPendingQuestion(const std::optional<AskPayload>& question);
    void setPendingReply(const std::optional<QString>& reply);
    void setNarrationQueue(const QList<NarrationLine>& queue);
    // Splits a narration at line feeds, trims blanks and tabs from each piece
    // and queues every non-empty piece as a line of its own.
    void appendNarration(const QString& narration);
    // Takes the oldest queued line; none when the queue is empty.
    std::optional<NarrationLine> takeNarration();

    // Whether any turn built or changed the flow.
    bool hasBuildTurn() const;
    // The events of the newest turn that built or changed the flow; empty
    // when none did.
    QList<StagingEvent> latestBuildEvents() const;

signals:
    void turnsChanged();
    void isGeneratingChanged();
    void statusTextChanged();
    void pendingQuestionChanged();
    void pendingReplyChanged();
    void narrationQueueChanged();

private:
    QList<ChatTurn> m_turns;
    bool m_isGenerating = false;
    QString m_statusText;
    std::optional<AskPayload> m_pendingQuestion;
    std::optional<QString> m_pendingReply;
    QList<NarrationLine> m_narrationQueue;
};
