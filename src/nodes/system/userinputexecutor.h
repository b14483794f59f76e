#pragma once

#include "engine/nodeexecutor.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stop_token>

// What the user input node asks.
struct PromptRequest {
    QString inputType;     // "text", "choice", "file" or "directory"; anything else asks for text
    QString title;
    QString message;
    QStringList choices;   // the options of "choice", already split and trimmed
    QString defaultValue;  // the text field's starting text
};

// Shows one prompt and waits for it (the application gives its dialogs): the answer, or nothing when the person
// cancelled, no prompt could be shown, or `stop` was requested (the prompt
// then closes). Called on a worker thread.
class UserPromptPresenting {
public:
    virtual ~UserPromptPresenting() = default;
    // Whether a prompt can be shown at all (a graphical session exists).
    virtual bool canPresent() const = 0;
    virtual std::optional<QString> ask(const PromptRequest& request, std::stop_token stop) = 0;
};

// "action.user_input": asks the person at the computer for a text, one of
// several choices, a file or a folder, and passes the answer on as
// "userInput". An answer is reused for 5 seconds by runs of the node with the
// same payload (a burst of trigger events asks once); cache mode "session"
// keeps it for the node until the application quits or a flow is switched
// off, "forever" in the preferences under "UserInput_" and the node id.
// No answer ends the node as cancelled.
class UserInputExecutor final : public NodeExecutor {
public:
    // `runningTests`: under the test flag no prompt is ever shown and a node
    // that would need one ends cancelled.
    UserInputExecutor(std::shared_ptr<UserPromptPresenting> presenter, bool runningTests)
        : m_presenter(std::move(presenter)), m_runningTests(runningTests) { }
    NodeOutput execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context) override;

    // Every payload key but "timestamp", sorted by code point, as key=text
    // pairs joined with "|".
    static QString payloadSignature(const Payload& payload);
    // The options of a choice: one per line, spaces and tabs trimmed, empty
    // lines dropped.
    static QStringList parseChoices(const QString& choices);
    // The preferences key of a node's kept answer.
    static QString foreverKey(const QUuid& nodeID);
    // Forgets every remembered and recently given answer (not the kept ones).
    static void resetAnswerCaches();

private:
    std::shared_ptr<UserPromptPresenting> m_presenter;
    bool m_runningTests;
};
