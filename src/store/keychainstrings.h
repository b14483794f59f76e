#pragma once

#include "store/credentialstore.h"

#include <QString>

#include <expected>

// Secrets are generic-password items of the desktop's secret service
// (Secret Service over D-Bus), with this service name and the caller's key as
// the account. When no secret service answers on the session bus, they go to
// an owner-only file in the data folder instead, and a warning says so.
inline constexpr auto kKeychainService = "com.ferrowisps.app";

// The stored text. NotFound only when the service answered that no such item
// exists and its keyring is not locked; a locked keyring, a refusal or an
// unreadable store is Unavailable.
std::expected<QString, SecretError> readKeychainString(const QString& key);
// Stores the value. The old value is replaced in one step, so a failed write
// never loses it.
std::expected<void, SecretError> writeKeychainString(const QString& key, const QString& value);
// Afterwards no item remains under the key.
std::expected<void, SecretError> deleteKeychainString(const QString& key);

// The same for the items of another service name (the AI provider list).
std::expected<QString, SecretError> readKeychainItem(const QString& service, const QString& key);
std::expected<void, SecretError> writeKeychainItem(const QString& service, const QString& key, const QString& value);
std::expected<void, SecretError> deleteKeychainItem(const QString& service, const QString& key);

// Gives the secret-service item of that service name and key the label and
// description the desktop's keyring manager shows, keeping its data. The
// item must exist; with the owner-only file, which has neither, nothing
// changes. An item that already carries both is left untouched.
std::expected<void, SecretError> describeKeychainItem(const QString& service, const QString& key,
                                                      const QString& label, const QString& description);

// What a secret-service call that got no answer in time reports (a stopped or
// hung keyring, or one whose unlock prompt nobody has answered yet): every
// call waits a few seconds at most.
const QString& keyringNotAnsweringMessage();

// The owner-only file used when no secret service answers.
QString credentialFallbackFilePath();

// Whether secrets currently go to the owner-only fallback file rather than to a
// secret service (shown as a warning in the settings).
bool keychainUsesFallbackFile();

class KeychainCredentialStore final : public CredentialStore {
public:
    std::expected<QString, SecretError> readSecret(const QString& key) const override
    {
        return readKeychainString(key);
    }
    std::expected<void, SecretError> writeSecret(const QString& key, const QString& value) override
    {
        return writeKeychainString(key, value);
    }
    std::expected<void, SecretError> removeSecret(const QString& key) override { return deleteKeychainString(key); }
};
