#include "platform/preferences.h"

#include "platform/appdatadirectory.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QSettings>
#include <QThread>

Preferences& Preferences::shared()
{
    static Preferences* const instance = [] {
        auto* preferences = new Preferences(appUserDefaults());
        // Made wherever it was first asked for, but owned by the main thread so
        // its queued signals have a living event loop behind them.
        if (auto* app = QCoreApplication::instance(); app && preferences->thread() != app->thread())
            preferences->moveToThread(app->thread());
        return preferences;
    }();
    return *instance;
}

Preferences::Preferences(std::unique_ptr<QSettings> settings, QObject* parent)
    : QObject(parent), m_settings(std::move(settings))
{
}

Preferences::~Preferences() = default;

QVariant Preferences::value(const QString& key, const QVariant& fallback) const
{
    QMutexLocker lock(&m_mutex);
    return m_settings->value(key, fallback);
}

bool Preferences::boolValue(const QString& key, bool fallback) const
{
    const QVariant stored = value(key);
    if (!stored.isValid())
        return fallback;
    // The INI file stores Booleans as the words "true"/"false".
    if (stored.typeId() == QMetaType::QString) {
        const QString text = stored.toString().trimmed().toLower();
        if (text == u"true" || text == u"1" || text == u"yes")
            return true;
        if (text == u"false" || text == u"0" || text == u"no")
            return false;
        return fallback;
    }
    return stored.toBool();
}

QString Preferences::stringValue(const QString& key, const QString& fallback) const
{
    const QVariant stored = value(key);
    return stored.isValid() ? stored.toString() : fallback;
}

bool Preferences::contains(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return m_settings->contains(key);
}

void Preferences::setValue(const QString& key, const QVariant& value)
{
    {
        QMutexLocker lock(&m_mutex);
        if (m_settings->contains(key) && m_settings->value(key) == value)
            return;
        m_settings->setValue(key, value);
    }
    emit changed(key);
}

void Preferences::remove(const QString& key)
{
    {
        QMutexLocker lock(&m_mutex);
        if (!m_settings->contains(key))
            return;
        m_settings->remove(key);
    }
    emit changed(key);
}

void Preferences::sync()
{
    QMutexLocker lock(&m_mutex);
    m_settings->sync();
}
