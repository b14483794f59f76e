#pragma once

#include <QMap>
#include <QString>

#include <optional>

// Secrets kept in one file that only the owner may read (0600, in a 0700
// folder), for desktops where no secret service runs. Every write replaces the
// whole file atomically, so a failed write keeps the old contents.
class OwnerOnlySecretFile {
public:
    explicit OwnerOnlySecretFile(QString path);

    std::optional<QString> read(const QString& key) const;
    bool write(const QString& key, const QString& value);
    bool remove(const QString& key);

    const QString& path() const { return m_path; }

private:
    std::optional<QMap<QString, QString>> load() const;
    bool save(const QMap<QString, QString>& entries) const;

    QString m_path;
};
