#include "store/keychainstrings.h"
#include "store/ownersecretfile.h"
#include "support/inmemorycredentialstore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The same behaviour is asked of every credential store.
void checkRoundTrip(CredentialStore& store, const QString& prefix)
{
    const QString key = prefix + QUuid::createUuid().toString(QUuid::WithoutBraces);
    EXPECT_FALSE(store.readSecret(key).has_value()) << "never written";

    ASSERT_TRUE(store.writeSecret(key, QStringLiteral("sk-first")));
    EXPECT_EQ(store.readSecret(key), QStringLiteral("sk-first"));

    ASSERT_TRUE(store.writeSecret(key, QStringLiteral("sk-second \u00e9\u2603")));
    EXPECT_EQ(store.readSecret(key), QStringLiteral("sk-second \u00e9\u2603")) << "replaced";

    ASSERT_TRUE(store.writeSecret(key, QString()));
    const auto empty = store.readSecret(key);
    ASSERT_TRUE(empty.has_value()) << "the empty text is a stored value, not a missing one";
    EXPECT_TRUE(empty->isEmpty());

    EXPECT_TRUE(store.removeSecret(key));
    EXPECT_FALSE(store.readSecret(key).has_value());
    EXPECT_TRUE(store.removeSecret(key)) << "removing a missing secret is fine";
}

class FileBackedStore final : public CredentialStore {
public:
    explicit FileBackedStore(const QString& path) : file(path) {}
    std::optional<QString> readSecret(const QString& key) const override { return file.read(key); }
    bool writeSecret(const QString& key, const QString& value) override { return file.write(key, value); }
    bool removeSecret(const QString& key) override { return file.remove(key); }
    OwnerOnlySecretFile file;
};

int modeOf(const QString& path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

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
    EXPECT_FALSE(secrets.read(QStringLiteral("k")).has_value());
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
    KeychainCredentialStore store;
    checkRoundTrip(store, QStringLiteral("ferrowisps-test-"));
}
