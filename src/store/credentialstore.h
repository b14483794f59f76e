#pragma once

#include <QString>

#include <optional>

// Where provider API keys and other secrets live. The application uses the
// keychain-backed store; unit tests use an in-memory one.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // The stored text, or nothing when no secret is stored under the key.
    virtual std::optional<QString> readSecret(const QString& key) const = 0;
    // True when the value is stored. A failed write leaves the old value.
    virtual bool writeSecret(const QString& key, const QString& value) = 0;
    // True when no secret remains under the key afterwards.
    virtual bool removeSecret(const QString& key) = 0;
};
