#include "store/keychainstrings.h"

#include "platform/appdatadirectory.h"
#include "store/ownersecretfile.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <qt6keychain/keychain.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace {

Q_LOGGING_CATEGORY(lcKeychain, "com.ferrowisps.app.keychain")

constexpr auto kSecretServiceName = "org.freedesktop.secrets";
constexpr auto kSecretServicePath = "/org/freedesktop/secrets";

// How long a caller waits for the secret service. A service that is stopped,
// hung or showing its unlock prompt would otherwise hold the caller for as
// long as D-Bus lets a call run (25 s) or, behind a prompt, for ever.
constexpr int kBusCallLimitMs = 3000;
constexpr std::chrono::milliseconds kKeychainJobLimit{5000};

QDBusMessage boundedCall(const QDBusMessage& message)
{
    return QDBusConnection::sessionBus().call(message, QDBus::Block, kBusCallLimitMs);
}

bool secretServiceReachable()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    const QString name = QString::fromLatin1(kSecretServiceName);
    if (bus.interface()->isServiceRegistered(name).value())
        return true;
    const QDBusReply<QStringList> activatable = bus.call(
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListActivatableNames")),
        QDBus::Block, kBusCallLimitMs);
    return activatable.isValid() && activatable.value().contains(name);
}

// Whether the secret service's default keyring is locked. A locked keyring
// answers a lookup with "no such item" although the item may well be there.
bool defaultKeyringLocked()
{
    // Plain method calls: an interface object would introspect the service
    // and keep the parsed description for the life of the connection.
    const QString service = QString::fromLatin1(kSecretServiceName);
    QDBusMessage readAlias = QDBusMessage::createMethodCall(service, QString::fromLatin1(kSecretServicePath),
                                                            QStringLiteral("org.freedesktop.Secret.Service"),
                                                            QStringLiteral("ReadAlias"));
    readAlias << QStringLiteral("default");
    const QDBusReply<QDBusObjectPath> collection = boundedCall(readAlias);
    if (!collection.isValid() || collection.value().path() == QLatin1String("/"))
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(service, collection.value().path(),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    const QDBusReply<QDBusVariant> locked = boundedCall(get);
    return locked.isValid() && locked.value().variant().toBool();
}

using SecretAttributes = QMap<QString, QString>;

QDBusMessage secretPropertyCall(const QString& path, const QString& method)
{
    return QDBusMessage::createMethodCall(QString::fromLatin1(kSecretServiceName), path,
                                          QStringLiteral("org.freedesktop.DBus.Properties"), method);
}

// The unlocked items of the secret service whose attributes include these.
std::expected<QList<QDBusObjectPath>, QString> unlockedSecretItems(const SecretAttributes& attributes)
{
    QDBusMessage search = QDBusMessage::createMethodCall(QString::fromLatin1(kSecretServiceName),
                                                         QString::fromLatin1(kSecretServicePath),
                                                         QStringLiteral("org.freedesktop.Secret.Service"),
                                                         QStringLiteral("SearchItems"));
    search << QVariant::fromValue(attributes);
    const QDBusMessage reply = boundedCall(search);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::unexpected(reply.errorMessage());
    return qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().constFirst());
}

std::optional<QVariant> secretItemProperty(const QString& path, const QString& name)
{
    QDBusMessage get = secretPropertyCall(path, QStringLiteral("Get"));
    get << QStringLiteral("org.freedesktop.Secret.Item") << name;
    const QDBusReply<QDBusVariant> reply = boundedCall(get);
    if (!reply.isValid())
        return std::nullopt;
    return reply.value().variant();
}

std::expected<void, QString> setSecretItemProperty(const QString& path, const QString& name, const QVariant& value)
{
    QDBusMessage set = secretPropertyCall(path, QStringLiteral("Set"));
    set << QStringLiteral("org.freedesktop.Secret.Item") << name << QVariant::fromValue(QDBusVariant(value));
    const QDBusMessage reply = boundedCall(set);
    if (reply.type() != QDBusMessage::ReplyMessage)
        return std::unexpected(reply.errorMessage());
    return {};
}

// Keychain jobs report through an event loop. They run on a thread of their
// own, each in a loop of its own, and the caller blocks until its job has
// finished, for a limited time, without running any event loop itself: no
// other event of the caller's thread is delivered in the middle of a secret
// read, and no lock is held across a nested loop. A caller whose job has not
// finished in time is told the keyring is not answering; a job it gave up on
// that has not started yet never starts, and one under way ends on its own
// (its outcome is dropped). Requests and outcomes cross between the threads
// under a mutex of ours rather than as posted events: the queue of posted
// events is guarded inside Qt, where ThreadSanitizer cannot see the
// hand-over.
class KeychainThread {
public:
    static KeychainThread& shared()
    {
        // Never destroyed: the thread serves until the process ends.
        static KeychainThread* thread = new KeychainThread;
        return *thread;
    }

    struct Outcome {
        QKeychain::Error error = QKeychain::NoError;
        QString errorString;
        QString text;
        bool answered = true;
    };

    // Makes the job on the keychain thread, starts it and waits for it, at
    // most kKeychainJobLimit.
    Outcome run(std::function<QKeychain::Job*()> makeJob)
    {
        auto request = std::make_shared<Request>();
        request->makeJob = std::move(makeJob);
        std::unique_lock lock(m_mutex);
        m_requests.push_back(request);
        m_changed.notify_all();
        if (!m_changed.wait_for(lock, kKeychainJobLimit, [&request] { return request->done; })) {
            request->abandoned = true;
            return notAnswering();
        }
        return std::move(request->outcome);
    }

    static Outcome notAnswering()
    {
        return {QKeychain::OtherError, keyringNotAnsweringMessage(), {}, false};
    }

private:
    struct Request {
        std::function<QKeychain::Job*()> makeJob;
        Outcome outcome;
        bool done = false;
        bool abandoned = false;
    };

    KeychainThread()
        : m_thread(QThread::create([this] { serve(); }))
    {
        m_thread->setObjectName(QStringLiteral("keychain"));
        m_thread->start();
    }

    void serve()
    {
        for (;;) {
            std::shared_ptr<Request> request;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return !m_requests.empty(); });
                request = std::move(m_requests.front());
                m_requests.pop_front();
                if (request->abandoned)
                    continue;
            }
            Outcome outcome = runJob(request->makeJob);
            std::lock_guard lock(m_mutex);
            request->outcome = std::move(outcome);
            request->done = true;
            m_changed.notify_all();
        }
    }

    static Outcome runJob(const std::function<QKeychain::Job*()>& makeJob)
    {
        const std::unique_ptr<QKeychain::Job> job(makeJob());
        job->setAutoDelete(false);
        job->setInsecureFallback(false);
        QEventLoop loop;
        Outcome outcome;
        bool finished = false;
        QObject::connect(job.get(), &QKeychain::Job::finished, &loop, [&](QKeychain::Job* done) {
            outcome = { done->error(), done->errorString(), {} };
            if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done))
                outcome.text = read->textData();
            finished = true;
            loop.quit();
        });
        job->start();
        // A job that fails at once may finish inside start().
        if (!finished)
            loop.exec();
        return outcome;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::shared_ptr<Request>> m_requests;
    std::unique_ptr<QThread> m_thread;
};

class SecretStore {
public:
    virtual ~SecretStore() = default;
    virtual std::expected<QString, SecretError> read(const QString& service, const QString& key) = 0;
    virtual std::expected<void, SecretError> write(const QString& service, const QString& key, const QString& value) = 0;
    virtual std::expected<void, SecretError> remove(const QString& service, const QString& key) = 0;
    virtual std::expected<void, SecretError> describe(const QString& service, const QString& key,
                                                      const QString& label, const QString& description) = 0;
    virtual bool isFallback() const = 0;
};

class SecretServiceStore final : public SecretStore {
public:
    std::expected<QString, SecretError> read(const QString& service, const QString& key) override
    {
        const auto outcome = KeychainThread::shared().run([service, key] {
            auto* job = new QKeychain::ReadPasswordJob(service);
            job->setKey(key);
            return job;
        });
        if (!outcome.answered) {
            qCWarning(lcKeychain) << "a secret could not be read: the keyring is not answering";
            return std::unexpected(SecretError::unavailable(outcome.errorString));
        }
        if (outcome.error == QKeychain::EntryNotFound) {
            if (defaultKeyringLocked()) {
                qCWarning(lcKeychain) << "a secret could not be read: the keyring is locked";
                return std::unexpected(SecretError::unavailable(QStringLiteral("The keyring is locked")));
            }
            return std::unexpected(SecretError::notFound());
        }
        if (outcome.error != QKeychain::NoError) {
            qCWarning(lcKeychain) << "reading a secret failed:" << outcome.errorString;
            return std::unexpected(SecretError::unavailable(outcome.errorString));
        }
        return outcome.text.isNull() ? QStringLiteral("") : outcome.text;
    }

    // The secret service replaces an item with the same attributes in one
    // step, so the old value stays until the new one is stored.
    std::expected<void, SecretError> write(const QString& service, const QString& key, const QString& value) override
    {
        const auto outcome = KeychainThread::shared().run([service, key, value] {
            auto* job = new QKeychain::WritePasswordJob(service);
            job->setKey(key);
            job->setTextData(value);
            return job;
        });
        if (outcome.error != QKeychain::NoError) {
            qCWarning(lcKeychain) << "storing a secret failed:" << outcome.errorString;
            return std::unexpected(SecretError::unavailable(outcome.errorString));
        }
        return {};
    }

    std::expected<void, SecretError> remove(const QString& service, const QString& key) override
    {
        const auto outcome = KeychainThread::shared().run([service, key] {
            auto* job = new QKeychain::DeletePasswordJob(service);
            job->setKey(key);
            return job;
        });
        if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound) {
            qCWarning(lcKeychain) << "removing a secret failed:" << outcome.errorString;
            return std::unexpected(SecretError::unavailable(outcome.errorString));
        }
        return {};
    }

    bool isFallback() const override { return false; }

    // The keychain jobs can set neither a label nor extra attributes, so
    // both are set on the stored item over D-Bus. The item is found by the
    // attributes the jobs give it (their schema, the service as "server",
    // the key as "user"); its other attributes stay, so the jobs still find
    // it, and its secret is never read or written here. A later write
    // replaces the item with a bare one, which is why every save describes
    // it again.
    std::expected<void, SecretError> describe(const QString& service, const QString& key, const QString& label,
                                              const QString& description) override
    {
        static const bool registered = [] {
            qDBusRegisterMetaType<SecretAttributes>();
            return true;
        }();
        Q_UNUSED(registered);
        const auto failed = [](const QString& reason) {
            qCWarning(lcKeychain) << "describing a keychain item failed:" << reason;
            return std::unexpected(SecretError::unavailable(reason));
        };
        const auto items = unlockedSecretItems({{QStringLiteral("xdg:schema"), QStringLiteral("org.qt.keychain")},
                                                {QStringLiteral("server"), service},
                                                {QStringLiteral("user"), key}});
        if (!items)
            return failed(items.error());
        if (items->isEmpty())
            return std::unexpected(SecretError::notFound());
        for (const QDBusObjectPath& item : *items) {
            const std::optional<QVariant> currentLabel = secretItemProperty(item.path(), QStringLiteral("Label"));
            const std::optional<QVariant> currentAttributes =
                secretItemProperty(item.path(), QStringLiteral("Attributes"));
            if (!currentLabel || !currentAttributes)
                return failed(QStringLiteral("the item's label or attributes could not be read"));
            SecretAttributes attributes = qdbus_cast<SecretAttributes>(*currentAttributes);
            if (currentLabel->toString() != label) {
                if (const auto set = setSecretItemProperty(item.path(), QStringLiteral("Label"), label); !set)
                    return failed(set.error());
            }
            if (attributes.value(QStringLiteral("description")) != description) {
                attributes.insert(QStringLiteral("description"), description);
                if (const auto set = setSecretItemProperty(item.path(), QStringLiteral("Attributes"),
                                                           QVariant::fromValue(attributes));
                    !set)
                    return failed(set.error());
            }
        }
        return {};
    }
};

class FallbackFileStore final : public SecretStore {
public:
    explicit FallbackFileStore(const QString& path)
        : m_file(path)
    {
    }
    std::expected<QString, SecretError> read(const QString& service, const QString& key) override
    {
        return m_file.read(fileKey(service, key));
    }
    std::expected<void, SecretError> write(const QString& service, const QString& key, const QString& value) override
    {
        return m_file.write(fileKey(service, key), value);
    }
    std::expected<void, SecretError> remove(const QString& service, const QString& key) override
    {
        return m_file.remove(fileKey(service, key));
    }
    // The file keeps values only.
    std::expected<void, SecretError> describe(const QString&, const QString&, const QString&, const QString&) override
    {
        return {};
    }
    bool isFallback() const override { return true; }

private:
    // The application's own service keeps its plain keys (as stored before
    // other services existed); other services prefix theirs.
    static QString fileKey(const QString& service, const QString& key)
    {
        return service == QLatin1String(kKeychainService) ? key : service + QLatin1Char('/') + key;
    }
    OwnerOnlySecretFile m_file;
};

// Serialises the fallback file's read-modify-write; the secret service needs
// no lock of ours, its jobs run one at a time on the keychain thread.
QMutex g_fileMutex;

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

// Runs an operation on the chosen store, under the file lock when the store
// is the fallback file.
template<typename Operation>
auto withStore(Operation operation)
{
    SecretStore& store = secretStore();
    if (store.isFallback()) {
        QMutexLocker lock(&g_fileMutex);
        return operation(store);
    }
    return operation(store);
}

}  // namespace

const QString& keyringNotAnsweringMessage()
{
    static const QString message
        = QStringLiteral("The keyring is not answering. Unlock it (or restart your desktop's keyring) and try again.");
    return message;
}

QString credentialFallbackFilePath()
{
    return appDataFolder() + QStringLiteral("/credentials");
}

std::expected<QString, SecretError> readKeychainString(const QString& key)
{
    return readKeychainItem(QString::fromLatin1(kKeychainService), key);
}

std::expected<void, SecretError> writeKeychainString(const QString& key, const QString& value)
{
    return writeKeychainItem(QString::fromLatin1(kKeychainService), key, value);
}

std::expected<void, SecretError> deleteKeychainString(const QString& key)
{
    return deleteKeychainItem(QString::fromLatin1(kKeychainService), key);
}

std::expected<QString, SecretError> readKeychainItem(const QString& service, const QString& key)
{
    return withStore([&](SecretStore& store) { return store.read(service, key); });
}

std::expected<void, SecretError> writeKeychainItem(const QString& service, const QString& key, const QString& value)
{
    return withStore([&](SecretStore& store) { return store.write(service, key, value); });
}

std::expected<void, SecretError> deleteKeychainItem(const QString& service, const QString& key)
{
    return withStore([&](SecretStore& store) { return store.remove(service, key); });
}

std::expected<void, SecretError> describeKeychainItem(const QString& service, const QString& key,
                                                      const QString& label, const QString& description)
{
    return withStore([&](SecretStore& store) { return store.describe(service, key, label, description); });
}

bool keychainUsesFallbackFile()
{
    return secretStore().isFallback();
}
