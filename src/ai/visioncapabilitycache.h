#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

#include <memory>
#include <optional>

// Which models take images, as the servers answered, for the rest of the
// process. Keys are the client's base URL, "|" and the model in lower case.
class VisionCapabilityCache {
public:
    static std::shared_ptr<VisionCapabilityCache> shared();
    static QString key(const QString& baseURL, const QString& model);

    std::optional<bool> lookup(const QString& key) const;
    void store(const QString& key, bool supportsVision);

private:
    mutable QMutex m_mutex;
    QHash<QString, bool> m_store;
};

// A guess from the model's name alone ("llava", "gpt-4o", "claude-3", …).
bool modelNameSuggestsVision(const QString& model);
