#pragma once

#include <QString>

#include <expected>

// Why a secret could not be read, stored or removed. A locked or refusing
// secret service is never reported as a missing secret: a caller that took
// "locked" for "no key set" would ask for a new key and replace the stored one.
struct SecretError {
    enum class Kind {
        NotFound,    // nothing is stored under the key
        Unavailable, // the store refused, is locked, or could not be read
    };
    Kind kind = Kind::Unavailable;
    QString description;

    static SecretError notFound() { return { Kind::NotFound, QStringLiteral("No secret is stored under this key") }; }
    static SecretError unavailable(const QString& why) { return { Kind::Unavailable, why }; }

    bool operator==(const SecretError&) const = default;
};

// Where provider API keys and other secrets live. The application uses the
// keychain-backed store; unit tests use an in-memory one.
class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // The stored text (the empty text is a stored value), or why there is none.
    virtual std::expected<QString, SecretError> readSecret(const QString& key) const = 0;
    // Stores the value; a failed write leaves the old value.
    virtual std::expected<void, SecretError> writeSecret(const QString& key, const QString& value) = 0;
    // Afterwards no secret remains under the key (also when none was there).
    virtual std::expected<void, SecretError> removeSecret(const QString& key) = 0;
};
