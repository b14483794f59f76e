#pragma once

#include "store/credentialstore.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

// A credential store that keeps secrets in memory, for unit tests of the code
// that uses credentials. `failWrites` makes every write fail, to check that a
// failed write keeps the old value; `locked` makes every operation fail as a
// locked keyring does.
class InMemoryCredentialStore final : public CredentialStore {
public:
    std::expected<QString, SecretError> readSecret(const QString& key) const override
    {
        QMutexLocker lock(&m_mutex);
        if (locked)
            return std::unexpected(SecretError::unavailable(QStringLiteral("The keyring is locked")));
        const auto it = m_secrets.constFind(key);
        if (it == m_secrets.cend())
            return std::unexpected(SecretError::notFound());
        return *it;
    }
    std::expected<void, SecretError> writeSecret(const QString& key, const QString& value) override
    {
        QMutexLocker lock(&m_mutex);
        if (failWrites || locked)
            return std::unexpected(SecretError::unavailable(QStringLiteral("Refused")));
        m_secrets.insert(key, value.isNull() ? QStringLiteral("") : value);
        return {};
    }
    std::expected<void, SecretError> removeSecret(const QString& key) override
    {
        QMutexLocker lock(&m_mutex);
        if (locked)
            return std::unexpected(SecretError::unavailable(QStringLiteral("The keyring is locked")));
        m_secrets.remove(key);
        return {};
    }

    bool failWrites = false;
    bool locked = false;

private:
    mutable QMutex m_mutex;
    QHash<QString, QString> m_secrets;
};
