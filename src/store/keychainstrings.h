#pragma once

#include "store/credentialstore.h"

#include <QString>

#include <optional>

// Secrets are generic-password items of the desktop's secret service
// (Secret Service over D-Bus), with this service name and the caller's key as
// the account. When no secret service answers on the session bus, they go to
// an owner-only file in the data folder instead, and a warning says so.
inline constexpr auto kKeychainService = "com.ferrowisps.app";

// The stored text, or nothing (missing item, unreadable item or no store).
std::optional<QString> readKeychainString(const QString& key);
// True when the value is stored. The old value is replaced in one step, so a
// failed write never loses it.
bool writeKeychainString(const QString& key, const QString& value);
// True when no item remains under the key.
bool deleteKeychainString(const QString& key);

// The owner-only file used when no secret service answers.
QString credentialFallbackFilePath();

// Whether secrets currently go to the owner-only fallback file rather than to a
// secret service (shown as a warning in the settings).
bool keychainUsesFallbackFile();

class KeychainCredentialStore final : public CredentialStore {
public:
    std::optional<QString> readSecret(const QString& key) const override { return readKeychainString(key); }
    bool writeSecret(const QString& key, const QString& value) override { return writeKeychainString(key, value); }
    bool removeSecret(const QString& key) override { return deleteKeychainString(key); }
};
