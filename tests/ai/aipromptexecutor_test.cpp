#include "ai/aipromptexecutor.h"

#include "ai/aiexecutors.h"
#include "ai/aiprovidermanager.h"
#include "ai/jsonschemavalidator.h"
#include "ai/promptimages.h"
#include "aisupport.h"
#include "engine/executionerror.h"
#include "engine/liveexecutioncontext.h"
#include "engine/nodeexecutorregistry.h"
#include "model/safepathresolver.h"
#include "model/uuidtext.h"
#include "platform/preferences.h"
#include "support/enginetestkit.h"
#include "support/inmemorycredentialstore.h"
#include "support/manualclock.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <limits>
#include <mutex>

using Request = LoopbackHttpServer::Request;
using Reply = LoopbackHttpServer::Reply;

namespace {

// A client whose replies the test writes; it keeps every request.
class ScriptedService final : public AIService {
public:
    AICompletionResult complete(const AICompletionRequest& request) const override
    {
        std::lock_guard lock(m_mutex);
        m_requests.append(request);
        return reply(request, int(m_requests.size()));
    }
    ChatCompletionResponse chat(const ChatCompletionRequest&) const override { throw std::runtime_error("no chat"); }
    QStringList listModels() const override { return {}; }
    std::optional<bool> supportsVision(const QString&) const override { return vision; }

    QList<AICompletionRequest> requests() const
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

    // The reply to the n-th request (from 1).
    std::function<AICompletionResult(const AICompletionRequest&, int)> reply = [](const AICompletionRequest&, int n) {
        return AICompletionResult { QStringLiteral("reply %1").arg(n), QStringLiteral("scripted-model"), 10 * n };
    };
    std::optional<bool> vision;

private:
    mutable std::mutex m_mutex;
    mutable QList<AICompletionRequest> m_requests;
};

class MemoryProviderStore final : public ProviderConfigStore {
public:
    explicit MemoryProviderStore(QByteArray document) : m_document(std::move(document)) { }
    std::expected<std::optional<QByteArray>, Error> load() const override { return m_document; }
    std::expected<void, Error> save(const QByteArray& document) override
    {
        m_document = document;
        return {};
    }

private:
    std::optional<QByteArray> m_document;
};

QByteArray pngBytes()
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

PayloadValue text(const QString& value)
{
    return PayloadValue::string(value);
}

PayloadValue jsonOf(const char* json)
{
    return PayloadValue::parsingJSON(QString::fromUtf8(json));
}

const QString correctionPrefix = QStringLiteral("\n\n---\nYour previous response failed schema validation: ");
const QString correctionSuffix = QStringLiteral("\nPlease respond again with valid JSON matching the required schema.");

class PromptNode : public ::testing::Test {
protected:
    WorkflowNodeData node(const AnyCodable::Map& config, const QString& name = QStringLiteral("Summarise"))
    {
        return WorkflowNodeData { QUuid::createUuid(), QStringLiteral("ai.prompt"), QPointF(), config, name, false };
    }

    // Runs the node with the scripted client.
    NodeOutput run(const AnyCodable::Map& config, const Payload& input = {})
    {
        AIPromptExecutor executor({ .serviceOverride = scripted, .clock = &clock, .credentials = credentials, .http = http });
        return executor.execute(node(config), input, context);
    }
    Payload outputOf(const AnyCodable::Map& config, const Payload& input = {})
    {
        const NodeOutput output = run(config, input);
        EXPECT_TRUE(output.as<Payload>());
        return output.as<Payload>() ? *output.as<Payload>() : Payload();
    }

    // Provider records in a manager of the test's own.
    void useProviders(const QList<AIProviderConfig>& records)
    {
        AIProviderManager::Dependencies dependencies{
            .store = std::make_shared<MemoryProviderStore>(encodeAIProviderList(records)),
            .preferences = &settings,
            .clock = clock,
        };
        manager = std::make_unique<AIProviderManager>(dependencies);
    }
    AIPromptExecutor providerExecutor()
    {
        return AIPromptExecutor({ .clock = &clock, .providers = manager.get(), .credentials = credentials,
                                  .http = http });
    }
    AIProviderConfig ollamaRecord(const QString& name, const QString& defaultModel, bool isDefault)
    {
        return { QUuid::createUuid(), name, AIProviderType::ollama, QString::fromUtf8(server.url("")), std::nullopt,
                 defaultModel, isDefault };
    }

    QString writeImage(const QString& name)
    {
        const QString path = root + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pngBytes());
        return path;
    }

    QList<LogLine> logLines() const
    {
        std::lock_guard lock(logMutex);
        return lines;
    }

    ManualClock clock;
    mutable std::mutex logMutex;
    QList<LogLine> lines;
    LiveExecutionContext context { LiveExecutionContext::Setup {
        .workflowID = QUuid::createUuid(),
        .runID = QUuid::createUuid(),
        .invocationBudget = std::make_shared<InvocationBudget>(),
        .logHandler = [this](const LogLine& line) {
            std::lock_guard lock(logMutex);
            lines.append(line);
        },
        .clock = clock,
    } };
    std::shared_ptr<ScriptedService> scripted = std::make_shared<ScriptedService>();

    QTemporaryDir folder;
    QString root = SafePathResolver::resolveSymbolicLinks(QDir::cleanPath(folder.path()));
    Preferences settings { std::make_unique<QSettings>(folder.filePath("prefs.ini"), QSettings::IniFormat) };
    std::shared_ptr<InMemoryCredentialStore> credentials = std::make_shared<InMemoryCredentialStore>();
    std::shared_ptr<HttpClient> http = std::make_shared<HttpClient>();
    std::unique_ptr<AIProviderManager> manager;
    LoopbackHttpServer server { [](const Request& request) {
        if (request.target == "/api/generate")
            return Reply::json("{\"response\":\"Hello there.\",\"eval_count\":12}");
        return Reply::json("{}");
    } };
};

} // namespace

TEST_F(PromptNode, DefaultConfigurationAgainstTheLocalServer)
{
    useProviders({ ollamaRecord("Local", "llama3", true), ollamaRecord("Other", "phi3", false) });
    const Payload input { { "name", text("Ada") }, { "count", PayloadValue::number(2) } };
    const NodeOutput output = providerExecutor().execute(node({}), input, context);

    ASSERT_EQ(server.requestCount(), 1);
    const Request request = server.requests().at(0);
    EXPECT_EQ(request.target, "/api/generate");
    const QJsonObject body = bodyOf(request);
    EXPECT_EQ(body.value("model").toString(), "llama3");
    EXPECT_EQ(body.value("prompt").toString(), input.jsonText());
    EXPECT_FALSE(body.contains("system"));
    EXPECT_EQ(body.value("options").toObject().value("temperature").toDouble(), 0.7);
    EXPECT_FALSE(body.value("options").toObject().contains("num_predict"));

    // Exactly these keys: the input's own are not carried over by the node.
    EXPECT_EQ(output, NodeOutput::payload(Payload {
                          { "result", text("Hello there.") },
                          { "model", text("llama3") },
                          { "tokens", PayloadValue::number(12) },
                          { "provider", text("Local") },
                          { "prompt", text(input.jsonText()) },
                          { "systemPrompt", text("") },
                          { "temperature", PayloadValue::number(0.7) },
                          { "imageProvided", PayloadValue::boolean(false) },
                      }));
    EXPECT_TRUE(logLines().isEmpty());
}

TEST_F(PromptNode, ProviderChoiceAndItsFailures)
{
    const AIProviderConfig local = ollamaRecord("Local", "llama3", true);
    const AIProviderConfig bare = ollamaRecord("Bare", "", false);
    useProviders({ local, bare });
    const auto runWith = [&](const AnyCodable::Map& config) { return providerExecutor().execute(node(config), {}, context); };
    const auto providerOf = [](const NodeOutput& output) { return output.as<Payload>()->data.value("provider").stringValue(); };
    const auto sentModel = [&] { return bodyOf(server.requests().back()).value("model").toString(); };

    // Text that is not a UUID means the default provider.
    EXPECT_EQ(providerOf(runWith({ { "provider", "local" } })), "Local");
    EXPECT_EQ(sentModel(), "llama3");
    EXPECT_EQ(providerOf(runWith({ { "provider", AnyCodable(7) } })), "Local");
    EXPECT_EQ(providerOf(runWith({ { "provider", uuidText(bare.id) }, { "model", "phi3" } })), "Bare");
    EXPECT_EQ(sentModel(), "phi3");
    EXPECT_EQ(providerOf(runWith({ { "provider", bare.id.toString(QUuid::WithoutBraces) }, { "model", "phi3" } })), "Bare");
    const int sent = server.requestCount();

    EXPECT_EQ(thrownText([&] { runWith({ { "provider", uuidText(bare.id) } }); }),
              "AI API error: No model specified and provider has no default model.");
    // A deleted provider does not fall back to the default one.
    EXPECT_EQ(thrownText([&] { runWith({ { "provider", uuidText(QUuid::createUuid()) } }); }),
              "No AI provider configured. Add one in Settings > AI Providers.");
    EXPECT_EQ(server.requestCount(), sent);

    useProviders({});
    EXPECT_EQ(thrownText([&] { runWith({}); }), "No AI provider configured. Add one in Settings > AI Providers.");
    // An image that cannot be read is reported before the missing provider.
    EXPECT_EQ(thrownText([&] { runWith({ { "imagePath", root + "/missing.png" } }); }),
              "file_unreadable: " + root + "/missing.png (No such file or directory)");
}

TEST_F(PromptNode, ConfigurationValuesAndTheirDefaults)
{
    const Payload input { { "tone", text("brief") }, { "topic", text("tides") } };
    struct Case {
        const char* label;
        AnyCodable::Map config;
        QString prompt;
        std::optional<QString> systemPrompt;
        double temperature;
        std::optional<qint64> maxTokens;
        QString model;
    };
    const QString whole = input.jsonText();
    const qint64 largest = std::numeric_limits<qint64>::max();
    const Case cases[] = {
        { "defaults", {}, whole, std::nullopt, 0.7, std::nullopt, "mock" },
        { "empty prompt", { { "prompt", "" } }, "", std::nullopt, 0.7, std::nullopt, "mock" },
        { "prompt not text", { { "prompt", AnyCodable(5) } }, whole, std::nullopt, 0.7, std::nullopt, "mock" },
        { "rendered", { { "prompt", "About {{topic}}" }, { "systemPrompt", "Be {{tone}}." } }, "About tides", "Be brief.", 0.7, std::nullopt, "mock" },
        { "system renders to empty", { { "systemPrompt", "{{nothing}}" } }, whole, "", 0.7, std::nullopt, "mock" },
        { "system not text", { { "systemPrompt", true } }, whole, std::nullopt, 0.7, std::nullopt, "mock" },
        { "integer temperature", { { "temperature", AnyCodable(1) } }, whole, std::nullopt, 1.0, std::nullopt, "mock" },
        { "text temperature", { { "temperature", "0.2" } }, whole, std::nullopt, 0.7, std::nullopt, "mock" },
        { "unchecked temperature", { { "temperature", 3.5 } }, whole, std::nullopt, 3.5, std::nullopt, "mock" },
        { "no limit 0", { { "maxTokens", 0.0 } }, whole, std::nullopt, 0.7, std::nullopt, "mock" },
        { "no limit -5", { { "maxTokens", AnyCodable(-5) } }, whole, std::nullopt, 0.7, std::nullopt, "mock" },
        { "limit 0.5", { { "maxTokens", 0.5 } }, whole, std::nullopt, 0.7, 0, "mock" },
        { "limit 1024.9", { { "maxTokens", 1024.9 } }, whole, std::nullopt, 0.7, 1024, "mock" },
        { "limit as text", { { "maxTokens", "100" } }, whole, std::nullopt, 0.7, std::nullopt, "mock" },
        { "huge limit", { { "maxTokens", 1e30 } }, whole, std::nullopt, 0.7, largest, "mock" },
        { "model", { { "model", "gpt-test" } }, whole, std::nullopt, 0.7, std::nullopt, "gpt-test" },
        { "model not text", { { "model", AnyCodable(4) } }, whole, std::nullopt, 0.7, std::nullopt, "mock" },
    };
    for (const Case& c : cases) {
        scripted = std::make_shared<ScriptedService>();
        const Payload output = outputOf(c.config, input);
        ASSERT_EQ(scripted->requests().size(), 1) << c.label;
        const AICompletionRequest request = scripted->requests().at(0);
        EXPECT_EQ(request.prompt, c.prompt) << c.label;
        EXPECT_EQ(request.systemPrompt, c.systemPrompt) << c.label;
        EXPECT_EQ(request.temperature, c.temperature) << c.label;
        EXPECT_EQ(request.maxTokens, c.maxTokens) << c.label;
        EXPECT_EQ(request.model, c.model) << c.label;
        EXPECT_TRUE(request.images.isEmpty()) << c.label;
        // The output names the override and the model that answered.
        EXPECT_EQ(output.data.value("provider"), text("mock")) << c.label;
        EXPECT_EQ(output.data.value("model"), text("scripted-model")) << c.label;
        EXPECT_EQ(output.data.value("temperature"), PayloadValue::number(c.temperature)) << c.label;
        EXPECT_EQ(output.data.value("systemPrompt"), text(c.systemPrompt.value_or(""))) << c.label;
    }
}

TEST_F(PromptNode, RepliesAndTheSchemaLoop)
{
    const char* const titled = R"({"required":["title"],"properties":{"title":{"type":"string"}}})";
    const QString fenced = QStringLiteral("```json\n{\"title\":\"T\"}\n```");
    struct Case {
        const char* label;
        std::optional<QString> schema;
        QStringList replies; // the last one repeats
        int requests;
        std::optional<QString> failure;
        PayloadValue result;
        int tokens;
    };
    const Case cases[] = {
        { "object", std::nullopt, { "{\"title\":\"T\"}" }, 1, std::nullopt, jsonOf("{\"title\":\"T\"}"), 10 },
        { "fenced object", std::nullopt, { fenced }, 1, std::nullopt, jsonOf("{\"title\":\"T\"}"), 10 },
        { "array", std::nullopt, { " [1, 2] " }, 1, std::nullopt, jsonOf("[1,2]"), 10 },
        { "prose", std::nullopt, { "Tides follow the moon." }, 1, std::nullopt, text("Tides follow the moon."), 10 },
        { "passes at once", titled, { "{\"title\":\"T\",\"n\":1}" }, 1, std::nullopt, jsonOf("{\"title\":\"T\",\"n\":1}"), 10 },
        // A fence fails the check; the second reply counts alone.
        { "second passes", titled, { fenced, "{\"title\":\"Second\"}" }, 2, std::nullopt, jsonOf("{\"title\":\"Second\"}"), 20 },
        { "fourth passes", titled, { "{}", "{}", "{}", "{\"title\":\"Last\"}" }, 4, std::nullopt, jsonOf("{\"title\":\"Last\"}"), 40 },
        { "never passes", titled, { "{}" }, 4,
          "AI output failed schema validation after all retries: Missing required key: \"title\"", {}, 0 },
        { "last message counts", titled, { "{}", "{}", "{}", "{\"title\":3}" }, 4,
          "AI output failed schema validation after all retries: Key \"title\" expected type \"string\"", {}, 0 },
        // Schemas that are not one JSON object turn the check off.
        { "empty schema", "", { fenced }, 1, std::nullopt, jsonOf("{\"title\":\"T\"}"), 10 },
        { "array schema", "[{\"required\":[\"x\"]}]", { "{}" }, 1, std::nullopt, jsonOf("{}"), 10 },
        { "broken schema", "{\"required\":", { "{}" }, 1, std::nullopt, jsonOf("{}"), 10 },
    };
    for (const Case& c : cases) {
        scripted = std::make_shared<ScriptedService>();
        scripted->reply = [&c](const AICompletionRequest&, int n) {
            return AICompletionResult { c.replies.at(std::min<qsizetype>(n, c.replies.size()) - 1), "m", 10 * n };
        };
        AnyCodable::Map config { { "prompt", "Title for {{topic}}" }, { "systemPrompt", "S" }, { "maxTokens", 50.0 } };
        if (c.schema)
            config.insert("outputSchema", *c.schema);
        const Payload input { { "topic", text("tides") } };
        if (c.failure) {
            EXPECT_EQ(thrownText([&] { run(config, input); }), *c.failure) << c.label;
        } else {
            const Payload output = outputOf(config, input);
            EXPECT_EQ(output.data.value("result"), c.result) << c.label;
            EXPECT_EQ(output.data.value("tokens"), PayloadValue::number(c.tokens)) << c.label;
            EXPECT_EQ(output.data.value("prompt"), text("Title for tides")) << c.label;
        }
        const QList<AICompletionRequest> requests = scripted->requests();
        ASSERT_EQ(requests.size(), c.requests) << c.label;
        for (int i = 0; i < requests.size(); ++i) {
            QString expected = QStringLiteral("Title for tides");
            if (i > 0) {
                const QString previous = c.replies.at(std::min<qsizetype>(i, c.replies.size()) - 1);
                expected += correctionPrefix + *JSONSchemaValidator::validate(previous, parseJson(titled).value().toObject())
                    + correctionSuffix;
            }
            EXPECT_EQ(requests[i].prompt, expected) << c.label << " request " << i;
            EXPECT_EQ(requests[i].systemPrompt, "S") << c.label;
            EXPECT_EQ(requests[i].maxTokens, 50) << c.label;
        }
    }
}

TEST_F(PromptNode, ImagesAndWhatTheClientSaysOfVision)
{
    const QString image = writeImage("page.png");
    const Payload input { { "filePath", text(image) }, { "model", text("from input") }, { "kept", PayloadValue::boolean(true) } };
    const QString unverified = QString::fromUtf8("Couldn't verify `my-model` supports image input \u2014 sending the image anyway. "
                                                 "If the request fails or the answer ignores the image, pick a vision-capable model.");
    struct Case {
        std::optional<bool> vision;
        const char* model;
        int requests;
        QStringList notices;
    };
    const Case cases[] = {
        { true, "my-model", 1, {} },
        { std::nullopt, "llava:13b", 1, {} },
        { std::nullopt, "my-model", 1, { unverified } },
        { false, "my-model", 0, {} },
    };
    for (const Case& c : cases) {
        scripted = std::make_shared<ScriptedService>();
        scripted->vision = c.vision;
        lines.clear();
        const Payload output = outputOf({ { "imagePath", "{{filePath}}" }, { "model", c.model } }, input);
        ASSERT_EQ(scripted->requests().size(), c.requests) << c.model;
        QStringList notices;
        for (const LogLine& line : logLines())
            notices << line.text;
        EXPECT_EQ(notices, c.notices) << c.model;
        if (c.requests) {
            EXPECT_EQ(scripted->requests().at(0).images, (QList<AIImage> { { pngBytes(), "image/png" } }));
            EXPECT_EQ(output.data.value("imageProvided"), PayloadValue::boolean(true));
            continue;
        }
        // A model without image support is no failure: the flow goes on.
        EXPECT_EQ(output, input.merging(Payload {
                              { "success", PayloadValue::boolean(false) },
                              { "error", text(QString::fromUtf8("Model `my-model` does not support image input \u2014 pick a vision-capable model.")) },
                              { "imageProvided", PayloadValue::boolean(true) },
                              { "model", text("my-model") },
                              { "provider", text("mock") },
                          }));
    }
}

TEST_F(PromptNode, NoticesGoToTheRunLog)
{
    PayloadList pages;
    for (int i = 1; i <= 25; ++i)
        pages << text(writeImage(QStringLiteral("page-%1.png").arg(i)));
    scripted->vision = true;
    const Payload output = outputOf({ { "imagePath", "{{pages}}" } }, Payload { { "pages", PayloadValue::array(pages) } });
    ASSERT_EQ(scripted->requests().size(), 1);
    EXPECT_EQ(scripted->requests().at(0).images.size(), 20);
    ASSERT_EQ(logLines().size(), 1);
    EXPECT_EQ(logLines().at(0), (LogLine { "2026-01-01T12:00:00Z", "Summarise", QColor(255, 149, 0), LogLine::LogLevel::Error,
                                            "Capped vision images to 20 (had 25); 5 extra pages were not sent." }));

    // The payload names an image the empty Image field does not send.
    lines.clear();
    clock.advance(90);
    scripted = std::make_shared<ScriptedService>();
    outputOf({ { "imagePath", "" } }, Payload { { "filePath", text("/tmp/scan.HEIC") } });
    EXPECT_TRUE(scripted->requests().at(0).images.isEmpty());
    ASSERT_EQ(logLines().size(), 1);
    EXPECT_EQ(logLines().at(0), (LogLine { "2026-01-01T12:01:30Z", "Summarise", QColor(255, 149, 0), LogLine::LogLevel::Info,
                                            kNoImageNotice }));
}

// A stopped run ends the node at once: the request in flight, the wait
// before another attempt and any further schema attempt.
TEST_F(PromptNode, CancellationEndsTheNodeAtOnce)
{
    useProviders({ ollamaRecord("Local", "llama3", true) });
    // Holds the server's answer until the test ends, whatever happens.
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool arrived = false;
        bool released = false;
    };
    auto gate = std::make_shared<Gate>();
    const std::shared_ptr<void> release(nullptr, [gate](void*) {
        std::lock_guard lock(gate->mutex);
        gate->released = true;
        gate->changed.notify_all();
    });
    server.setHandler([gate](const Request&) {
        std::unique_lock lock(gate->mutex);
        gate->arrived = true;
        gate->changed.notify_all();
        gate->changed.wait(lock, [&] { return gate->released; });
        return Reply::json("{\"response\":\"late\"}");
    });
    auto pending = std::async(std::launch::async, [&] { return thrownText([&] { providerExecutor().execute(node({}), {}, context); }); });
    {
        std::unique_lock lock(gate->mutex);
        ASSERT_TRUE(gate->changed.wait_for(lock, std::chrono::seconds(20), [&] { return gate->arrived; }));
    }
    context.cancel();
    EXPECT_EQ(pending.get(), "Execution cancelled");
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(PromptNode, CancellationDuringTheRetryWaitAndBetweenSchemaAttempts)
{
    useProviders({ ollamaRecord("Local", "llama3", true) });
    server.setHandler([](const Request&) { return Reply::json("{\"error\":\"overloaded\"}", 503); });
    auto pending = std::async(std::launch::async, [&] { return thrownText([&] { providerExecutor().execute(node({}), {}, context); }); });
    ASSERT_TRUE(clock.waitForSleepers(1));
    context.cancel();
    EXPECT_EQ(pending.get(), "Execution cancelled");
    EXPECT_EQ(server.requestCount(), 1);

    LiveExecutionContext second { LiveExecutionContext::Setup { .clock = clock } };
    scripted->reply = [&](const AICompletionRequest&, int) {
        second.cancel();
        return AICompletionResult { "{}", "m", 1 };
    };
    AIPromptExecutor executor({ .serviceOverride = scripted, .clock = &clock, .credentials = credentials, .http = http });
    const WorkflowNodeData schemaNode = node({ { "outputSchema", "{\"required\":[\"title\"]}" } });
    EXPECT_EQ(thrownText([&] { executor.execute(schemaNode, {}, second); }), "Execution cancelled");
    EXPECT_EQ(scripted->requests().size(), 1);
}

// Each client reads its provider's key as it is made. A key the keyring will
// not give fails the node with the keyring's own reason and the provider is
// sent nothing; "no key stored" is no failure, and a local Ollama server,
// which is never sent a key, does not need the keyring at all.
TEST_F(PromptNode, AKeyTheKeyringWillNotGiveFailsTheNodeAndNothingIsSent)
{
    server.setHandler([](const Request& request) {
        if (request.target == "/api/generate")
            return Reply::json("{\"response\":\"local\"}");
        return Reply::json("{\"choices\":[{\"message\":{\"content\":\"hosted\"}}]}");
    });
    const QString url = QString::fromUtf8(server.url(""));
    const AIProviderConfig hosted { QUuid::createUuid(), "Hosted", AIProviderType::openAICompatible, url,
                                    QStringLiteral("api_key_hosted"), "m", true };
    const AIProviderConfig studio { QUuid::createUuid(), "Studio", AIProviderType::lmStudio, url,
                                    QStringLiteral("api_key_studio"), "m", false };
    const AIProviderConfig ollama { QUuid::createUuid(), "Ollama", AIProviderType::ollama, url,
                                    QStringLiteral("api_key_ollama"), "llama3", false };
    useProviders({ hosted, studio, ollama });
    ASSERT_TRUE(credentials->writeSecret(QStringLiteral("api_key_hosted"), QStringLiteral("sk-hosted")).has_value());

    struct Case {
        const char* what;
        AIProviderConfig provider;
        bool keyringLocked;
        QString result;  // empty: the node fails with `failure`
        QByteArray authorization;
        QString failure;
    };
    const QString lockedFailure = QStringLiteral("AI API error: The keyring is locked");
    const Case cases[] = {
        { "stored key", hosted, false, "hosted", "Bearer sk-hosted", {} },
        { "no key stored, local server", studio, false, "hosted", {}, {} },
        { "keyring locked", hosted, true, {}, {}, lockedFailure },
        { "keyring locked, local server with a key named", studio, true, {}, {}, lockedFailure },
        { "keyring locked, Ollama", ollama, true, "local", {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        credentials->locked = c.keyringLocked;
        const int before = server.requestCount();
        const auto run = [&] {
            return providerExecutor().execute(node({ { "provider", uuidText(c.provider.id) } }), {}, context);
        };
        if (c.result.isEmpty()) {
            EXPECT_EQ(thrownText(run), c.failure);
            EXPECT_EQ(server.requestCount(), before) << "nothing is sent without the key";
            continue;
        }
        const NodeOutput output = run();
        ASSERT_TRUE(output.as<Payload>());
        EXPECT_EQ(output.as<Payload>()->data.value("result").stringValue(), c.result);
        ASSERT_EQ(server.requestCount(), before + 1);
        EXPECT_EQ(server.requests().back().header("Authorization"), c.authorization);
    }
}

TEST_F(PromptNode, ProviderFailuresPassThroughAfterTheRetries)
{
    useProviders({ ollamaRecord("Local", "llama3", true) });
    server.setHandler([](const Request&) { return Reply::json("{\"error\":\"overloaded\"}", 503); });
    auto pending = std::async(std::launch::async, [&] { return thrownText([&] { providerExecutor().execute(node({}), {}, context); }); });
    ASSERT_TRUE(clock.advanceToNextDeadline());
    ASSERT_TRUE(clock.advanceToNextDeadline());
    EXPECT_EQ(pending.get(), "AI API error: overloaded");
    EXPECT_EQ(server.requestCount(), 3);
}

TEST(PromptNodeInTheEngine, CarriesTheAnswerOn)
{
    FlowKit kit;
    auto service = std::make_shared<ScriptedService>();
    service->reply = [](const AICompletionRequest& request, int) {
        return AICompletionResult { "```json\n{\"echo\":\"" + request.prompt + "\"}\n```", "engine-model", 7 };
    };
    kit.executors.registerExecutor("ai.prompt", std::make_shared<AIPromptExecutor>(AIPromptExecutor::Dependencies {
        .serviceOverride = service,
        .credentials = std::make_shared<InMemoryCredentialStore>(),
        .http = std::make_shared<HttpClient>(),
    }));
    kit.add("Start", "test.trigger");
    kit.add("Ask", "ai.prompt", { { "prompt", "Say {{word}}" } });
    kit.add("After", "test.step");
    kit.connect("Start", "Ask");
    kit.connect("Ask", "After");
    const ExecutionRun run = kit.run("Start", Payload { { "word", text("hi") } });

    EXPECT_EQ(run.status, ExecutionRunStatus::Completed);
    const std::optional<Payload> asked = run.nodeResults.value(kit.id("Ask")).outputPayload;
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->data.value("result"), jsonOf("{\"echo\":\"Say hi\"}"));
    EXPECT_EQ(asked->data.value("model"), text("engine-model"));
    EXPECT_EQ(kit.recorder.kindsOf(kit.id("After")), "running success");

    // The application's registration puts the node in its own registry.
    NodeExecutorRegistry registry;
    registerAIExecutors(registry, nullptr);
    EXPECT_TRUE(registry.hasOwnExecutor("ai.prompt"));
}
