#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <expected>
#include <optional>

// The API family a provider speaks. Its JSON form is the raw value.
enum class AIProviderType { ollama, lmStudio, openAI, anthropic, googleAI, openRouter, openAICompatible };

// Every type, in the order pickers list them.
const QList<AIProviderType>& allAIProviderTypes();
QString aiProviderTypeRawValue(AIProviderType type);
std::optional<AIProviderType> aiProviderTypeFromRawValue(const QString& raw);
QString aiProviderTypeDisplayName(AIProviderType type);

// One provider the user has set up. Records are compared by `id`.
struct AIProviderConfig {
    QUuid id;
    QString name;
    AIProviderType type = AIProviderType::ollama;
    QString baseURL;
    // Account of the secret holding the API key; none: no key.
    std::optional<QString> apiKeyRef;
    QString defaultModel;
    bool isDefault = false;

    // Whether the server runs on this machine: its host is the loopback name
    // or address, or 0.0.0.0. A ".local" host is another machine of the
    // local network, so data sent there leaves this computer.
    bool isLocal() const;
    // Whether the host is a machine of the local network (ends in ".local").
    bool isOnLocalNetwork() const;
};

// The stored list: a JSON array of records ("id" upper-case with hyphens,
// "apiKeyRef" left out when absent). Decoding refuses the whole list when a
// record misses a required key, holds the wrong JSON type or an unknown type.
QByteArray encodeAIProviderList(const QList<AIProviderConfig>& providers);
std::expected<QList<AIProviderConfig>, QString> decodeAIProviderList(const QByteArray& document);
