#include "store/keychainstrings.h"
#include "store/ownersecretfile.h"
#include "support/inmemorycredentialstore.h"
#include "support/secretcollection.h"
#include "support/filemode.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QCoreApplication>
#include <QUuid>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

bool isNotFound(const std::expected<QString, SecretError>& read)
{
    return !read && read.error().kind == SecretError::Kind::NotFound;
}

// The same behaviour is asked of every credential store.
void checkRoundTrip(CredentialStore& store, const QString& prefix)
{
    const QString key = prefix + QUuid::createUuid().toString(QUuid::WithoutBraces);
    EXPECT_TRUE(isNotFound(store.readSecret(key))) << "never written";

    ASSERT_TRUE(store.writeSecret(key, QStringLiteral("sk-first")));
    EXPECT_EQ(store.readSecret(key), QStringLiteral("sk-first"));

    ASSERT_TRUE(store.writeSecret(key, QStringLiteral("sk-second \u00e9\u2603")));
    EXPECT_EQ(store.readSecret(key), QStringLiteral("sk-second \u00e9\u2603")) << "replaced";

    ASSERT_TRUE(store.writeSecret(key, QString()));
    const auto empty = store.readSecret(key);
    ASSERT_TRUE(empty.has_value()) << "the empty text is a stored value, not a missing one";
    EXPECT_TRUE(empty->isEmpty());

    EXPECT_TRUE(store.removeSecret(key));
    EXPECT_TRUE(isNotFound(store.readSecret(key)));
    EXPECT_TRUE(store.removeSecret(key)) << "removing a missing secret is fine";
}

class FileBackedStore final : public CredentialStore {
public:
    explicit FileBackedStore(const QString& path) : file(path) {}
    std::expected<QString, SecretError> readSecret(const QString& key) const override { return file.read(key); }
    std::expected<void, SecretError> writeSecret(const QString& key, const QString& value) override
    {
        return file.write(key, value);
    }
    std::expected<void, SecretError> removeSecret(const QString& key) override { return file.remove(key); }
    OwnerOnlySecretFile file;
};

}  // namespace

TEST(CredentialStore, InMemoryRoundTrip)
{
    InMemoryCredentialStore store;
    checkRoundTrip(store, QStringLiteral("memory-"));
    ASSERT_TRUE(store.writeSecret(QStringLiteral("k"), QStringLiteral("old")));
    store.failWrites = true;
    EXPECT_FALSE(store.writeSecret(QStringLiteral("k"), QStringLiteral("new")));
    EXPECT_EQ(store.readSecret(QStringLiteral("k")), QStringLiteral("old"));
}

TEST(CredentialStore, FallbackFileIsOwnerOnlyAndKeepsOtherSecrets)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Ferrowisps/credentials"));
    FileBackedStore store(path);
    checkRoundTrip(store, QStringLiteral("file-"));

    ASSERT_TRUE(store.writeSecret(QStringLiteral("openai"), QStringLiteral("sk-1")));
    ASSERT_TRUE(store.writeSecret(QStringLiteral("anthropic"), QStringLiteral("sk-2")));
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(modeOf(QFileInfo(path).absolutePath()), 0700);

    // A second reader of the same file sees both secrets.
    EXPECT_EQ(OwnerOnlySecretFile(path).read(QStringLiteral("openai")), QStringLiteral("sk-1"));
    EXPECT_EQ(OwnerOnlySecretFile(path).read(QStringLiteral("anthropic")), QStringLiteral("sk-2"));
}

TEST(CredentialStore, FallbackFileOfAnotherKindIsNeverOverwritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("credentials"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a secrets file");
    file.close();

    OwnerOnlySecretFile secrets(path);
    const auto read = secrets.read(QStringLiteral("k"));
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().kind, SecretError::Kind::Unavailable) << "an unreadable file is not an empty one";
    EXPECT_FALSE(secrets.write(QStringLiteral("k"), QStringLiteral("v")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("not a secrets file"));
}

// `make test` runs the tests inside a private session bus with an unlocked
// keyring daemon, and says so through FERROWISPS_SECRET_SERVICE=1; there this
// test must reach the real secret service.
TEST(CredentialStore, SecretServiceRoundTrip)
{
    const bool expected = qEnvironmentVariable("FERROWISPS_SECRET_SERVICE") == QStringLiteral("1");
    if (keychainUsesFallbackFile()) {
        if (expected)
            FAIL() << "a secret service was started for the tests but is not used";
        GTEST_SKIP() << "no secret service on this session bus";
    }
    if (const auto reason = noUnlockedSecretCollection())
        GTEST_SKIP() << reason->toStdString();
    KeychainCredentialStore store;
    checkRoundTrip(store, QStringLiteral("ferrowisps-test-"));
}

namespace {

// Locks the secret service's default keyring, as the desktop does when the
// screen locks or the user locks it by hand.
void lockDefaultKeyring()
{
    QDBusInterface service(QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
                           QStringLiteral("org.freedesktop.Secret.Service"), QDBusConnection::sessionBus());
    const QDBusReply<QDBusObjectPath> collection = service.call(QStringLiteral("ReadAlias"), QStringLiteral("default"));
    ASSERT_TRUE(collection.isValid()) << collection.error().message().toStdString();
    const QDBusMessage locked = service.call(QStringLiteral("Lock"),
                                             QVariant::fromValue(QList<QDBusObjectPath> { collection.value() }));
    ASSERT_NE(locked.type(), QDBusMessage::ErrorMessage) << locked.errorMessage().toStdString();
}

} // namespace

// Runs in a session bus and keyring daemon of its own (the test starts itself
// again inside them), so locking that keyring disturbs no other test.
TEST(SecretService, LockedKeyringIsNotAMissingSecret)
{
    if (qEnvironmentVariable("FERROWISPS_LOCKED_KEYRING_CHILD") != QStringLiteral("1")) {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon")).isEmpty())
            GTEST_SKIP() << "no dbus-run-session or gnome-keyring-daemon";
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("FERROWISPS_LOCKED_KEYRING_CHILD"), QStringLiteral("1"));
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        const QString script = QStringLiteral(
            "printf 'ferrowisps-tests' | gnome-keyring-daemon --unlock --daemonize --components=secrets "
            ">/dev/null 2>&1\n"
            "for _ in $(seq 100); do dbus-send --session --print-reply --dest=org.freedesktop.DBus "
            "/org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null "
            "| grep -q true && break; sleep 0.1; done\n"
            "exec \"$1\" --gtest_filter=SecretService.LockedKeyringIsNotAMissingSecret\n");
        child.start(QStringLiteral("dbus-run-session"),
                    { QStringLiteral("--"), QStringLiteral("bash"), QStringLiteral("-c"), script, QStringLiteral("_"),
                      QCoreApplication::applicationFilePath() });
        ASSERT_TRUE(child.waitForFinished(120000)) << "the locked keyring run did not end";
        const QString output = QString::fromUtf8(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        if (output.contains(QStringLiteral("[  SKIPPED ] 1 test")))
            GTEST_SKIP() << "the private keyring offered no unlocked collection: " << output.toStdString();
        EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
        return;
    }

    ASSERT_FALSE(keychainUsesFallbackFile()) << "the keyring daemon of this session does not answer";
    if (const auto reason = noUnlockedSecretCollection())
        GTEST_SKIP() << reason->toStdString();
    KeychainCredentialStore store;
    const QString key = QStringLiteral("ferrowisps-locked-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString missing = key + QStringLiteral("-never-written");
    EXPECT_TRUE(isNotFound(store.readSecret(missing))) << "unlocked: a missing item is absent";
    ASSERT_TRUE(store.writeSecret(key, QStringLiteral("sk-stored")));

    lockDefaultKeyring();
    for (const QString& name : { key, missing }) {
        const auto read = store.readSecret(name);
        ASSERT_FALSE(read.has_value()) << read->toStdString();
        EXPECT_EQ(read.error().kind, SecretError::Kind::Unavailable) << read.error().description.toStdString();
    }
}
