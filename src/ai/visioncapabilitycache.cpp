#include "ai/visioncapabilitycache.h"

std::shared_ptr<VisionCapabilityCache> VisionCapabilityCache::shared()
{
    static const std::shared_ptr<VisionCapabilityCache> cache = std::make_shared<VisionCapabilityCache>();
    return cache;
}

QString VisionCapabilityCache::key(const QString& baseURL, const QString& model)
{
    return baseURL + QLatin1Char('|') + model.toLower();
}

std::optional<bool> VisionCapabilityCache::lookup(const QString& key) const
{
    QMutexLocker locker(&m_mutex);
    const auto it = m_store.constFind(key);
    return it == m_store.cend() ? std::nullopt : std::optional<bool>(*it);
}

void VisionCapabilityCache::store(const QString& key, bool supportsVision)
{
    QMutexLocker locker(&m_mutex);
    m_store.insert(key, supportsVision);
}

bool modelNameSuggestsVision(const QString& model)
{
    static const char* const fragments[] = {
        "llava", "bakllava", "llama3.2-vision", "llama-3.2-vision", "qwen2-vl", "qwen2.5vl", "qwen2.5-vl",
        "moondream", "gpt-4o", "gpt-4.1", "gpt-4-vision", "o4-mini", "claude-3", "claude-opus-4",
        "claude-sonnet-4", "claude-haiku-4", "gemini-1.5", "gemini-2", "gemini-pro-vision", "gemini-flash",
    };
    const QString lower = model.toLower();
    for (const char* fragment : fragments)
        if (lower.contains(QLatin1String(fragment)))
            return true;
    return false;
}
