#pragma once

#include "store/credentialstore.h"

#include <QMap>
#include <QString>

#include <expected>
#include <optional>

// Secrets kept in one file that only the owner may read (0600, in a 0700
// folder), for desktops where no secret service runs. Every write replaces the
// whole file atomically, so a failed write keeps the old contents. A change
// (read, change, replace) holds an exclusive lock on "<file>.lock" beside it,
// so two processes (or two objects) changing secrets at once never drop each
// other's changes.
class OwnerOnlySecretFile {
public:
    explicit OwnerOnlySecretFile(QString path);

    // A file that exists but cannot be read as secrets is Unavailable, never
    // NotFound.
    std::expected<QString, SecretError> read(const QString& key) const;
    std::expected<void, SecretError> write(const QString& key, const QString& value);
    std::expected<void, SecretError> remove(const QString& key);

    const QString& path() const { return m_path; }

private:
    std::optional<QMap<QString, QString>> load() const;
    bool save(const QMap<QString, QString>& entries) const;

    QString m_path;
};
