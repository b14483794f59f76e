#include "ai/aipromptexecutor.h"

#include "ai/aiprovidermanager.h"
#include "ai/airetry.h"
#include "ai/jsonschemavalidator.h"
#include "ai/promptimages.h"
#include "ai/visioncapabilitycache.h"
#include "engine/aiexecutionerror.h"
#include "engine/executioncontext.h"
#include "engine/executionerror.h"
#include "model/nodeconfig.h"
#include "model/templateresolver.h"
#include "platform/httpclient.h"
#include "platform/wallclock.h"
#include "store/keychainstrings.h"

#include <QColor>
#include <QDateTime>

#include <cmath>
#include <limits>

namespace {

// The node's configuration; a missing key or a value of another type takes
// the default.
struct PromptSettings {
    QString prompt = QStringLiteral("{{payload}}");
    QString systemPrompt;
    std::optional<QUuid> providerID;
    QString model;
    double temperature = 0.7;
    std::optional<qint64> maxTokens;
    std::optional<JsonValue::Object> schema;
    std::optional<QString> imagePath;
};

// Canonical UUID text only: anything else means the default provider.
std::optional<QUuid> providerIDFromText(const QString& text)
{
    if (text.size() != 36)
        return std::nullopt;
    const QUuid id = QUuid::fromString(text);
    if (id.isNull() && text != QLatin1String("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return id;
}

// A positive limit cut toward zero; none for 0, a negative value or NaN.
std::optional<qint64> tokenLimit(std::optional<double> value)
{
    if (!value || !(*value > 0))
        return std::nullopt;
    if (*value >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    return qint64(std::trunc(*value));
}

// A schema that is not a JSON object turns the check off without notice.
std::optional<JsonValue::Object> outputSchema(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    std::expected<JsonValue, QString> parsed = parseJson(text->toUtf8());
    if (!parsed || !parsed->isObject())
        return std::nullopt;
    return parsed->toObject();
}

PromptSettings readSettings(const AnyCodable::Map& config)
{
    PromptSettings settings;
    const auto text = [&](const char* key) { return nodeconfig::text(config, QLatin1String(key)); };
    if (const auto prompt = text("prompt"))
        settings.prompt = *prompt;
    settings.systemPrompt = text("systemPrompt").value_or(QString());
    settings.providerID = providerIDFromText(text("provider").value_or(QString()));
    settings.model = text("model").value_or(QString());
    settings.temperature = nodeconfig::number(config, QStringLiteral("temperature"), 0.7);
    settings.maxTokens = tokenLimit(nodeconfig::number(config, QStringLiteral("maxTokens")));
    settings.schema = outputSchema(text("outputSchema"));
    settings.imagePath = text("imagePath");
    return settings;
}

void writeNotice(ExecutionContext& context, const WorkflowNodeData& node, LogLine::LogLevel level, const QString& text)
{
    static const QColor orange(255, 149, 0);
    context.log(LogLine { context.clock().now().toUTC().toString(Qt::ISODate), node.displayName(), orange, level, text });
}

void throwIfCancelled(const ExecutionContext& context)
{
    if (context.isCancelled())
        throw ExecutionError::cancelled();
}

// The client of one run, the model it asks and the provider's name.
struct ChosenClient {
    std::shared_ptr<const AIService> service;
    QString model;
    QString label;
};

} // namespace

AIPromptExecutor::AIPromptExecutor(Dependencies dependencies) : m_dependencies(std::move(dependencies)) { }

NodeOutput AIPromptExecutor::execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context)
{
    const PromptSettings settings = readSettings(node.config);
    const QString prompt = resolveTemplate(settings.prompt, input);
    std::optional<QString> systemPrompt;
    if (!settings.systemPrompt.isEmpty())
        systemPrompt = resolveTemplate(settings.systemPrompt, input);

    QStringList paths = imagePaths(settings.imagePath, input);
    if (paths.size() > kMaxPromptImages) {
        writeNotice(context, node, LogLine::LogLevel::Error, imageCapNotice(paths.size()));
        paths.resize(kMaxPromptImages);
    }
    QList<AIImage> images;
    for (const QString& path : paths) {
        throwIfCancelled(context);
        images << loadPromptImage(path);
    }
    if (images.isEmpty() && noImageNoticeApplies(settings.imagePath, input))
        writeNotice(context, node, LogLine::LogLevel::Info, kNoImageNotice);

    ChosenClient client;
    if (m_dependencies.serviceOverride) {
        client = { m_dependencies.serviceOverride.shared(), settings.model.isEmpty() ? QStringLiteral("mock") : settings.model,
                   QStringLiteral("mock") };
    } else {
        const AIProviderManager* providers = m_dependencies.providers.get();
        const std::optional<AIProviderConfig> provider = providers ? providers->provider(settings.providerID) : std::nullopt;
        if (!provider) {
            // A list the keyring has not given yet says so, and what to do.
            if (const std::optional<QString> unread = providers ? providers->unreadMessage() : std::nullopt)
                throw AIExecutionError::apiError(*unread);
            throw AIExecutionError::noProvider();
        }
        client = { makeKeychainAIService(*provider, context.stopToken(), m_dependencies.credentials.shared().get(),
                                         m_dependencies.http.shared(), m_dependencies.hosts),
                   settings.model.isEmpty() ? provider->defaultModel : settings.model, provider->name };
        if (client.model.isEmpty())
            throw AIExecutionError::apiError(QStringLiteral("No model specified and provider has no default model."));
    }

    if (!images.isEmpty()) {
        throwIfCancelled(context);
        const std::optional<bool> vision = client.service->supportsVision(client.model);
        if (vision == false) {
            return NodeOutput::payload(input.merging(Payload {
                { QStringLiteral("success"), PayloadValue::boolean(false) },
                { QStringLiteral("error"), PayloadValue::string(AIExecutionError::modelLacksVision(client.model).errorDescription()) },
                { QStringLiteral("imageProvided"), PayloadValue::boolean(true) },
                { QStringLiteral("model"), PayloadValue::string(client.model) },
                { QStringLiteral("provider"), PayloadValue::string(client.label) },
            }));
        }
        if (!vision && !modelNameSuggestsVision(client.model)) {
            writeNotice(context, node, LogLine::LogLevel::Error,
                        QStringLiteral("Couldn't verify `%1` supports image input \u2014 sending the image anyway. If the "
                                       "request fails or the answer ignores the image, pick a vision-capable model.")
                            .arg(client.model));
        }
    }

    const WallClock& clock = m_dependencies.clock ? *m_dependencies.clock : context.clock();
    AICompletionRequest request { prompt, systemPrompt, client.model, settings.temperature, settings.maxTokens, images };
    AICompletionResult result;
    for (int attempt = 1;; ++attempt) {
        throwIfCancelled(context);
        try {
            result = withAIRetry(kRequestAttempts, clock, context.stopToken(),
                                 [&] { return client.service->complete(request); });
        } catch (...) {
            // A stopped run ends here whatever the aborted request reported.
            throwIfCancelled(context);
            throw;
        }
        throwIfCancelled(context);
        if (!settings.schema)
            break;
        const std::optional<QString> problem = JSONSchemaValidator::validate(result.text, *settings.schema);
        if (!problem)
            break;
        if (attempt > kSchemaCorrections)
            throw AIExecutionError::schemaValidationFailed(*problem);
        // Every correction starts again from the rendered prompt.
        request.prompt = prompt + QStringLiteral("\n\n---\nYour previous response failed schema validation: ") + *problem
            + QStringLiteral("\nPlease respond again with valid JSON matching the required schema.");
    }

    return NodeOutput::payload(Payload {
        { QStringLiteral("result"), PayloadValue::parsingJSON(result.text) },
        { QStringLiteral("model"), PayloadValue::string(result.model) },
        { QStringLiteral("tokens"), PayloadValue::number(double(result.tokensUsed.value_or(0))) },
        { QStringLiteral("provider"), PayloadValue::string(client.label) },
        { QStringLiteral("prompt"), PayloadValue::string(prompt) },
        { QStringLiteral("systemPrompt"), PayloadValue::string(systemPrompt.value_or(QString())) },
        { QStringLiteral("temperature"), PayloadValue::number(settings.temperature) },
        { QStringLiteral("imageProvided"), PayloadValue::boolean(!images.isEmpty()) },
    });
}
