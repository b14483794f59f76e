#include "store/keychainstrings.h"

#include "platform/appdatadirectory.h"
#include "store/ownersecretfile.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>

#include <qt6keychain/keychain.h>

#include <memory>

namespace {

Q_LOGGING_CATEGORY(lcKeychain, "com.ferrowisps.app.keychain")

constexpr auto kSecretServiceName = "org.freedesktop.secrets";

bool secretServiceReachable()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QString name = QString::fromLatin1(kSecretServiceName);
    if (bus.interface()->isServiceRegistered(name).value())
        return true;
    const QDBusReply<QStringList> activatable = bus.interface()->call(QStringLiteral("ListActivatableNames"));
    return activatable.isValid() && activatable.value().contains(name);
}

// Runs one keychain job to its end on the calling thread. The jobs report
// through the event loop, so a local loop waits for exactly this job.
template<typename Job>
void runJob(Job& job)
{
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

class SecretStore {
public:
    virtual ~SecretStore() = default;
    virtual std::optional<QString> read(const QString& key) = 0;
    virtual bool write(const QString& key, const QString& value) = 0;
    virtual bool remove(const QString& key) = 0;
    virtual bool isFallback() const = 0;
};

class SecretServiceStore final : public SecretStore {
public:
    std::optional<QString> read(const QString& key) override
    {
        QKeychain::ReadPasswordJob job(QString::fromLatin1(kKeychainService));
        job.setAutoDelete(false);
        job.setInsecureFallback(false);
        job.setKey(key);
        runJob(job);
        if (job.error() != QKeychain::NoError) {
            if (job.error() != QKeychain::EntryNotFound)
                qCWarning(lcKeychain) << "reading a secret failed:" << job.errorString();
            return std::nullopt;
        }
        const QString text = job.textData();
        return text.isNull() ? QStringLiteral("") : text;
    }

    // The secret service replaces an item with the same attributes in one
    // step, so the old value stays until the new one is stored.
    bool write(const QString& key, const QString& value) override
    {
        QKeychain::WritePasswordJob job(QString::fromLatin1(kKeychainService));
        job.setAutoDelete(false);
        job.setInsecureFallback(false);
        job.setKey(key);
        job.setTextData(value);
        runJob(job);
        if (job.error() != QKeychain::NoError) {
            qCWarning(lcKeychain) << "storing a secret failed:" << job.errorString();
            return false;
        }
        return true;
    }

    bool remove(const QString& key) override
    {
        QKeychain::DeletePasswordJob job(QString::fromLatin1(kKeychainService));
        job.setAutoDelete(false);
        job.setInsecureFallback(false);
        job.setKey(key);
        runJob(job);
        return job.error() == QKeychain::NoError || job.error() == QKeychain::EntryNotFound;
    }

    bool isFallback() const override { return false; }
};

class FallbackFileStore final : public SecretStore {
public:
    explicit FallbackFileStore(const QString& path)
        : m_file(path)
    {
    }
    std::optional<QString> read(const QString& key) override { return m_file.read(key); }
    bool write(const QString& key, const QString& value) override { return m_file.write(key, value); }
    bool remove(const QString& key) override { return m_file.remove(key); }
    bool isFallback() const override { return true; }

private:
    OwnerOnlySecretFile m_file;
};

QMutex g_mutex;

// Chosen once per process, on first use.
SecretStore& secretStore()
{
    static std::unique_ptr<SecretStore> store = [] () -> std::unique_ptr<SecretStore> {
        if (secretServiceReachable())
            return std::make_unique<SecretServiceStore>();
        const QString path = credentialFallbackFilePath();
        qCWarning(lcKeychain).noquote()
            << "No secret service answers on the session bus; secrets are kept in the owner-only file" << path;
        return std::make_unique<FallbackFileStore>(path);
    }();
    return *store;
}

}  // namespace

QString credentialFallbackFilePath()
{
    return appDataFolder() + QStringLiteral("/credentials");
}

std::optional<QString> readKeychainString(const QString& key)
{
    QMutexLocker lock(&g_mutex);
    return secretStore().read(key);
}

bool writeKeychainString(const QString& key, const QString& value)
{
    QMutexLocker lock(&g_mutex);
    return secretStore().write(key, value);
}

bool deleteKeychainString(const QString& key)
{
    QMutexLocker lock(&g_mutex);
    return secretStore().remove(key);
}

bool keychainUsesFallbackFile()
{
    QMutexLocker lock(&g_mutex);
    return secretStore().isFallback();
}
