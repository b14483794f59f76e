#include "nodes/system/userinputexecutor.h"

#include "engine/executionerror.h"
#include "nodes/system/systemtestsupport.h"
#include "platform/appdatadirectory.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <thread>

namespace {

// Answers prompts from a queue (nothing once it runs out) and records them.
class FakePresenter final : public UserPromptPresenting {
public:
    bool canPresent() const override { return present; }
    std::optional<QString> ask(const PromptRequest& request, std::stop_token) override
    {
        std::lock_guard lock(mutex);
        asked.push_back(request);
        if (answers.empty())
            return std::nullopt;
        auto answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::mutex mutex;
    bool present = true;
    std::deque<std::optional<QString>> answers;
    std::vector<PromptRequest> asked;
};

struct UserInputNode {
    UserInputNode(bool runningTests = false) : executor(presenter, runningTests) { UserInputExecutor::resetAnswerCaches(); }

    std::optional<Payload> run(const Payload& input)
    {
        try {
            return *executor.execute(node, input, *context.context).as<Payload>();
        } catch (const ExecutionError& error) {
            lastError = error.errorDescription();
            return std::nullopt;
        }
    }
    void configure(const AnyCodable::Map& config) { node.config = config; }

    std::shared_ptr<FakePresenter> presenter = std::make_shared<FakePresenter>();
    UserInputExecutor executor;
    WorkflowNodeData node = systemNode("action.user_input");
    TestRunContext context;
    QString lastError;
};

Payload stamped(const QString& value, double timestamp)
{
    return { { "v", PayloadValue::string(value) }, { "timestamp", PayloadValue::number(timestamp) } };
}

} // namespace

TEST(UserInputExecutor, PayloadSignatures)
{
    struct Case {
        Payload payload;
        QString signature;
    };
    const Case cases[] = {
        { {}, "" },
        { { { "timestamp", PayloadValue::number(1) } }, "" },
        { { { "b", PayloadValue::string("y") }, { "a", PayloadValue::string("x") }, { "timestamp", PayloadValue::number(3) } },
          "a=x|b=y" },
        { { { "_internal", PayloadValue::boolean(true) }, { "Z", PayloadValue::null() } }, "Z=|_internal=true" },
        { { { "a.b", PayloadValue::string("flat") } }, "a.b=" },  // read as the path a, then b
        { { { "a.b", PayloadValue::string("flat") }, { "a", PayloadValue::json({ { "b", PayloadValue::number(2) } }) } },
          "a={\"b\":2}|a.b=2.0" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(UserInputExecutor::payloadSignature(c.payload), c.signature) << c.signature.toStdString();
}

TEST(UserInputExecutor, ChoiceOptions)
{
    EXPECT_EQ(UserInputExecutor::parseChoices("A\n\n  B \t\n"), (QStringList { "A", "B" }));
    EXPECT_EQ(UserInputExecutor::parseChoices("A\nA\r\n"), (QStringList { "A", "A\r" }));  // only spaces and tabs are trimmed
    EXPECT_TRUE(UserInputExecutor::parseChoices(" \n\t\n").isEmpty());
}

TEST(UserInputExecutor, ReusesAnAnswerForFiveSecondsForTheSamePayload)
{
    UserInputNode n;
    n.configure({ { "cacheMode", AnyCodable("none") } });
    n.presenter->answers = { QStringLiteral("first"), QStringLiteral("second") };
    EXPECT_EQ(n.run(stamped("x", 1))->data.value("userInput"), PayloadValue::string("first"));
    n.context.clock.advance(4.9);
    const Payload reused = *n.run(stamped("x", 2));
    EXPECT_EQ(reused.data.value("userInput"), PayloadValue::string("first"));
    EXPECT_EQ(reused.data.value("deduped"), PayloadValue::boolean(true));
    EXPECT_EQ(n.presenter->asked.size(), 1u);
    // Another payload asks again; so does the same one once 5 seconds passed.
    EXPECT_EQ(n.run(stamped("y", 3))->data.value("userInput"), PayloadValue::string("second"));
    n.context.clock.advance(0.1);
    EXPECT_FALSE(n.run(stamped("x", 4)).has_value());
    EXPECT_EQ(n.presenter->asked.size(), 3u);
}

TEST(UserInputExecutor, SessionAndForeverCaches)
{
    UserInputNode session;
    session.presenter->answers = { QString() };
    EXPECT_EQ(session.run(stamped("x", 1))->data.value("userInput"), PayloadValue::string(""));
    const Payload again = *session.run(stamped("other", 1));
    EXPECT_EQ(again.data.value("userInput"), PayloadValue::string(""));
    EXPECT_FALSE(again.data.contains("deduped"));
    EXPECT_EQ(session.presenter->asked.size(), 1u);
    // Switching a flow off forgets it.
    UserInputExecutor::resetAnswerCaches();
    EXPECT_FALSE(session.run(stamped("x", 1)).has_value());

    UserInputNode keptNode;
    keptNode.configure({ { "cacheMode", AnyCodable("forever") } });
    keptNode.presenter->answers = { QStringLiteral("kept") };
    keptNode.run(stamped("x", 1));
    EXPECT_EQ(appUserDefaults()->value(UserInputExecutor::foreverKey(keptNode.node.id)).toString(), "kept");
    EXPECT_EQ(UserInputExecutor::foreverKey(keptNode.node.id),
              "UserInput_" + keptNode.node.id.toString(QUuid::WithoutBraces).toUpper());
    // After a restart (caches empty), under the test flag: still answered, without a prompt.
    UserInputExecutor::resetAnswerCaches();
    UserInputExecutor restarted(keptNode.presenter, true);
    const Payload out = *restarted.execute(keptNode.node, stamped("y", 1), *keptNode.context.context).as<Payload>();
    EXPECT_EQ(out.data.value("userInput"), PayloadValue::string("kept"));
    EXPECT_EQ(keptNode.presenter->asked.size(), 1u);
}

TEST(UserInputExecutor, AsksWithFilledTextsAndEndsCancelledWithoutAnAnswer)
{
    UserInputNode n;
    n.configure({ { "inputType", AnyCodable("choice") }, { "title", AnyCodable("Pick {{who}}") },
                  { "message", AnyCodable("{{missing}}!") }, { "choices", AnyCodable("A {{who}}\n\n B \n") },
                  { "defaultValue", AnyCodable("{{who}}") } });
    n.presenter->answers = { std::nullopt };
    EXPECT_FALSE(n.run({ { "who", PayloadValue::string("me") } }).has_value());
    EXPECT_EQ(n.lastError, "Execution cancelled");
    ASSERT_EQ(n.presenter->asked.size(), 1u);
    const PromptRequest& asked = n.presenter->asked.front();
    EXPECT_EQ(asked.title, "Pick me");
    EXPECT_EQ(asked.message, "!");
    EXPECT_EQ(asked.defaultValue, "me");
    EXPECT_EQ(asked.choices, (QStringList { "A {{who}}", "B" }));
    EXPECT_EQ(asked.inputType, "choice");
    // Nothing was stored: the next run asks again.
    n.presenter->answers = { QStringLiteral("B") };
    EXPECT_EQ(n.run({ { "who", PayloadValue::string("me") } })->data.value("userInput"), PayloadValue::string("B"));

    struct Case {
        const char* name;
        AnyCodable::Map config;
        bool runningTests;
        bool present;
    };
    const Case refused[] = {
        { "no options", { { "inputType", AnyCodable("choice") }, { "choices", AnyCodable(" \n") } }, false, true },
        { "under the test flag", {}, true, true },
        { "no graphical session", {}, false, false },
    };
    for (const Case& c : refused) {
        UserInputNode r(c.runningTests);
        r.configure(c.config);
        r.presenter->present = c.present;
        r.presenter->answers = { QStringLiteral("never") };
        EXPECT_FALSE(r.run({}).has_value()) << c.name;
        EXPECT_EQ(r.lastError, "Execution cancelled") << c.name;
        EXPECT_TRUE(r.presenter->asked.empty()) << c.name;
    }
}

// The real dialogs, on the offscreen application: the worker waits while the
// main thread shows the prompt.
