#pragma once

#include "store/credentialstore.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

// A credential store that keeps secrets in memory, for unit tests of the code
// that uses credentials. `failWrites` makes every write fail, to check that a
// failed write keeps the old value.
class InMemoryCredentialStore final : public CredentialStore {
public:
    std::optional<QString> readSecret(const QString& key) const override
    {
        QMutexLocker lock(&m_mutex);
        const auto it = m_secrets.constFind(key);
        return it == m_secrets.cend() ? std::nullopt : std::optional<QString>(*it);
    }
    bool writeSecret(const QString& key, const QString& value) override
    {
        QMutexLocker lock(&m_mutex);
        if (failWrites)
            return false;
        m_secrets.insert(key, value.isNull() ? QStringLiteral("") : value);
        return true;
    }
    bool removeSecret(const QString& key) override
    {
        QMutexLocker lock(&m_mutex);
        m_secrets.remove(key);
        return true;
    }

    bool failWrites = false;

private:
    mutable QMutex m_mutex;
    QHash<QString, QString> m_secrets;
};
