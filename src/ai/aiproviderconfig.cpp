#include "ai/aiproviderconfig.h"

#include "model/jsonwriter.h"
#include "model/uuidtext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

struct TypeEntry {
    AIProviderType type;
    const char* raw;
    const char* displayName;
};

constexpr TypeEntry typeTable[] = {
    { AIProviderType::ollama, "ollama", "Ollama" },
    { AIProviderType::lmStudio, "lmStudio", "LM Studio" },
    { AIProviderType::openAI, "openAI", "OpenAI" },
    { AIProviderType::anthropic, "anthropic", "Anthropic (Claude)" },
    { AIProviderType::googleAI, "googleAI", "Google (Gemini)" },
    { AIProviderType::openRouter, "openRouter", "OpenRouter" },
    { AIProviderType::openAICompatible, "openAICompatible", "OpenAI Compatible" },
};

const TypeEntry& entryOf(AIProviderType type)
{
    for (const TypeEntry& entry : typeTable)
        if (entry.type == type)
            return entry;
    return typeTable[0];
}

} // namespace

const QList<AIProviderType>& allAIProviderTypes()
{
    static const QList<AIProviderType> types = [] {
        QList<AIProviderType> list;
        for (const TypeEntry& entry : typeTable)
            list.append(entry.type);
        return list;
    }();
    return types;
}

QString aiProviderTypeRawValue(AIProviderType type)
{
    return QString::fromLatin1(entryOf(type).raw);
}

std::optional<AIProviderType> aiProviderTypeFromRawValue(const QString& raw)
{
    for (const TypeEntry& entry : typeTable)
        if (raw == QLatin1String(entry.raw))
            return entry.type;
    return std::nullopt;
}

QString aiProviderTypeDisplayName(AIProviderType type)
{
    return QString::fromUtf8(entryOf(type).displayName);
}

namespace {

// The host of the base URL, lower-cased; the whole text when it is no URL.
QString providerHost(const QString& baseURL)
{
    const QUrl url(baseURL, QUrl::StrictMode);
    QString candidate = url.isValid() && !url.host().isEmpty() ? url.host().toLower() : baseURL.toLower();
    if (candidate.startsWith(QLatin1Char('[')) && candidate.endsWith(QLatin1Char(']')))
        candidate = candidate.mid(1, candidate.size() - 2);
    return candidate;
}

}  // namespace

bool AIProviderConfig::isLocal() const
{
    const QString host = providerHost(baseURL);
    return host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") || host == QLatin1String("::1")
        || host == QLatin1String("0.0.0.0");
}

bool AIProviderConfig::isOnLocalNetwork() const
{
    return providerHost(baseURL).endsWith(QLatin1String(".local"));
}

QByteArray encodeAIProviderList(const QList<AIProviderConfig>& providers)
{
    JsonValue::Array list;
    for (const AIProviderConfig& provider : providers) {
        JsonValue::Object object {
            { QStringLiteral("id"), JsonValue(uuidText(provider.id)) },
            { QStringLiteral("name"), JsonValue(provider.name) },
            { QStringLiteral("type"), JsonValue(aiProviderTypeRawValue(provider.type)) },
            { QStringLiteral("baseURL"), JsonValue(provider.baseURL) },
            { QStringLiteral("defaultModel"), JsonValue(provider.defaultModel) },
            { QStringLiteral("isDefault"), JsonValue(provider.isDefault) },
        };
        if (provider.apiKeyRef)
            object.push_back({ QStringLiteral("apiKeyRef"), JsonValue(*provider.apiKeyRef) });
        list.push_back(JsonValue(object));
    }
    return writeJson(JsonValue(list), { .layout = JsonLayout::Compact, .sortKeys = false }).value_or(QByteArray("[]"));
}

std::expected<QList<AIProviderConfig>, QString> decodeAIProviderList(const QByteArray& document)
{
    QJsonParseError error;
    const QJsonDocument parsed = QJsonDocument::fromJson(document, &error);
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(error.errorString());
    if (!parsed.isArray())
        return std::unexpected(QStringLiteral("the provider list is not a JSON array"));
    QList<AIProviderConfig> providers;
    for (const QJsonValue& element : parsed.array()) {
        if (!element.isObject())
            return std::unexpected(QStringLiteral("a provider is not a JSON object"));
        const QJsonObject object = element.toObject();
        for (const char* key : { "id", "name", "type", "baseURL", "defaultModel" })
            if (!object.value(QLatin1String(key)).isString())
                return std::unexpected(QStringLiteral("a provider has no text \"%1\"").arg(QLatin1String(key)));
        if (!object.value(QLatin1String("isDefault")).isBool())
            return std::unexpected(QStringLiteral("a provider has no boolean \"isDefault\""));
        AIProviderConfig provider;
        provider.id = QUuid::fromString(object.value(QLatin1String("id")).toString());
        if (provider.id.isNull())
            return std::unexpected(QStringLiteral("a provider's id is no UUID"));
        const std::optional<AIProviderType> type = aiProviderTypeFromRawValue(object.value(QLatin1String("type")).toString());
        if (!type)
            return std::unexpected(QStringLiteral("a provider has an unknown type"));
        provider.type = *type;
        provider.name = object.value(QLatin1String("name")).toString();
        provider.baseURL = object.value(QLatin1String("baseURL")).toString();
        provider.defaultModel = object.value(QLatin1String("defaultModel")).toString();
        provider.isDefault = object.value(QLatin1String("isDefault")).toBool();
        const QJsonValue keyRef = object.value(QLatin1String("apiKeyRef"));
        if (keyRef.isString())
            provider.apiKeyRef = keyRef.toString();
        else if (!keyRef.isUndefined() && !keyRef.isNull())
            return std::unexpected(QStringLiteral("a provider's apiKeyRef is not text"));
        providers.append(provider);
    }
    return providers;
}
