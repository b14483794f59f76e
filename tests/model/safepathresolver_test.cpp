#include "model/safepathresolver.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Kind = SafePathError::Kind;

const SafePathResolver::Places& places()
{
    static const SafePathResolver::Places p = SafePathResolver::Places::system();
    return p;
}

QString home() { return places().home; }

} // namespace

TEST(SafePathResolver, NormalizedPathStripsBlanksAndQuotePairs)
{
    struct Case { QString input; QString expected; };
    const Case cases[] = {
        {QStringLiteral("  \u201C/tmp/a b\u201D \n"), QStringLiteral("/tmp/a b")},
        {QStringLiteral("\"'/tmp/x'\""), QStringLiteral("/tmp/x")},           // two layers
        {QStringLiteral("\" '/tmp/x' \""), QStringLiteral("/tmp/x")},         // trimmed between layers
        {QStringLiteral("\u2018/tmp/y\u2019"), QStringLiteral("/tmp/y")},
        {QStringLiteral("\u201C/tmp/z\""), QStringLiteral("\u201C/tmp/z\"")}, // mismatched pair kept
        {QStringLiteral("\""), QStringLiteral("\"")},                         // a lone quote kept
        {QStringLiteral("\"\""), QString()},
        {QStringLiteral("   "), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SafePathResolver::normalizedPath(c.input), c.expected) << c.input.toStdString();
}

TEST(SafePathResolver, SanitizedFileNameDropsLabelsAndColons)
{
    struct Case { QString input; QString expected; };
    const Case cases[] = {
        {QStringLiteral("FileName: \"report.pdf\""), QStringLiteral("report.pdf")},
        {QStringLiteral("filename:\t\u201Cinvoice 2024.pdf\u201D"), QStringLiteral("invoice 2024.pdf")},
        {QStringLiteral("Meeting 10:30.txt"), QStringLiteral("Meeting 10-30.txt")},
        {QStringLiteral("name : x.txt"), QStringLiteral("name - x.txt")}, // blank before the colon: no label
        {QStringLiteral("Answer: a:b"), QStringLiteral("a-b")},
        {QStringLiteral("file name:notes.md"), QStringLiteral("notes.md")},
        {QStringLiteral("  plain.txt "), QStringLiteral("plain.txt")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SafePathResolver::sanitizedFileName(c.input), c.expected) << c.input.toStdString();
}

TEST(SafePathResolver, RefusesAndAllowsByLocation)
{
    const QString tempFile = places().temp + QStringLiteral("/ferrowisps-safe-path-test.txt");
    const QString homeParent = QFileInfo(home()).path();
    struct Case {
        QString input;
        std::optional<Kind> refusal;   // none: allowed
        QString path;                  // the resolved path, or the error's path
    };
    const std::vector<Case> cases = {
        {QStringLiteral("~/Documents/../.ssh/id"), Kind::parentTraversal, QStringLiteral("~/Documents/../.ssh/id")},
        {QStringLiteral(" \"/tmp/a/../b\" "), Kind::parentTraversal, QStringLiteral("/tmp/a/../b")},
        {QStringLiteral("~/.ssh/id_ed25519"), Kind::deniedLocation, home() + QStringLiteral("/.ssh/id_ed25519")},
        {QStringLiteral("~/.sshkeys-backup/x"), std::nullopt, home() + QStringLiteral("/.sshkeys-backup/x")},
        {QStringLiteral("~/.config/autostart/evil.desktop"), Kind::deniedLocation, home() + QStringLiteral("/.config/autostart/evil.desktop")},
        {QStringLiteral("~/.local/share/Ferrowisps/ferrowisps.db"), Kind::deniedLocation, home() + QStringLiteral("/.local/share/Ferrowisps/ferrowisps.db")},
        {QStringLiteral("~/.gnupg"), Kind::deniedLocation, home() + QStringLiteral("/.gnupg")},
        {QStringLiteral("~/.docker/config.json"), Kind::deniedLocation, home() + QStringLiteral("/.docker/config.json")},
        {QStringLiteral("~/.kube/config"), Kind::deniedLocation, home() + QStringLiteral("/.kube/config")},
        {QStringLiteral("~/.password-store/bank.gpg"), Kind::deniedLocation,
         home() + QStringLiteral("/.password-store/bank.gpg")},
        {QStringLiteral("/run/docker.sock"), Kind::deniedLocation, QStringLiteral("/run/docker.sock")},
        {QStringLiteral("/running/file"), std::nullopt, QStringLiteral("/running/file")},
        {QStringLiteral("~/.zshenv"), Kind::deniedLocation, home() + QStringLiteral("/.zshenv")},
        {QStringLiteral("~/.bash_login"), Kind::deniedLocation, home() + QStringLiteral("/.bash_login")},
        {QStringLiteral("~/.netrc"), Kind::deniedLocation, home() + QStringLiteral("/.netrc")},
        {QStringLiteral("~/.git-credentials"), Kind::deniedLocation, home() + QStringLiteral("/.git-credentials")},
        {QStringLiteral("~/notes/.netrc"), std::nullopt, home() + QStringLiteral("/notes/.netrc")},
        {QStringLiteral("/etc/hosts"), Kind::deniedLocation, QStringLiteral("/etc/hosts")},
        {QStringLiteral("/etcetera/file"), std::nullopt, QStringLiteral("/etcetera/file")},
        {QStringLiteral("/boot/vmlinuz-new"), Kind::deniedLocation, QStringLiteral("/boot/vmlinuz-new")},
        {QStringLiteral("/usr/./share//x"), Kind::deniedLocation, QStringLiteral("/usr/share/x")},
        {QStringLiteral("~/.zshrc"), Kind::deniedLocation, home() + QStringLiteral("/.zshrc")},
        {QStringLiteral("~/projects/.zshrc"), std::nullopt, home() + QStringLiteral("/projects/.zshrc")},
        {tempFile, std::nullopt, tempFile},
        // The root, the home folder and every folder above a protected place.
        {QStringLiteral("/"), Kind::deniedLocation, QStringLiteral("/")},
        {QStringLiteral("~"), Kind::deniedLocation, home()},
        {homeParent, Kind::deniedLocation, homeParent},
        // The system stops reading a path at a NUL: checked and used paths would differ.
        {QStringLiteral("/etc") + QChar(0), Kind::nulCharacter, QStringLiteral("/etc") + QChar(0)},
        {QStringLiteral("~/.bashrc") + QChar(0) + QStringLiteral("x"), Kind::nulCharacter,
         QStringLiteral("~/.bashrc") + QChar(0) + QStringLiteral("x")},
    };
    for (const Case& c : cases) {
        const auto result = SafePathResolver::resolve(c.input);
        SCOPED_TRACE(c.input.toStdString());
        if (!c.refusal) {
            ASSERT_TRUE(result.has_value()) << result.error().description().toStdString();
            EXPECT_EQ(*result, c.path);
        } else {
            ASSERT_FALSE(result.has_value()) << result->toStdString();
            EXPECT_EQ(result.error().kind, *c.refusal);
            EXPECT_EQ(result.error().path, c.path);
        }
    }
}

TEST(SafePathResolver, ErrorTextsAreExact)
{
    EXPECT_EQ(SafePathResolver::resolve(QStringLiteral("a/../b")).error().description(),
              QStringLiteral("Path contains '..' traversal which is not allowed: a/../b"));
    EXPECT_EQ(SafePathResolver::resolve(QStringLiteral("/etc/passwd")).error().description(),
              QStringLiteral("Path is in a protected location: /etc/passwd"));
    EXPECT_EQ(SafePathResolver::resolve(QStringLiteral("/etc") + QChar(0)).error().description(),
              QStringLiteral("Path contains a NUL character, which no file name can hold: /etc\\0"));
}

TEST(SafePathResolver, ChecksTheTargetOfSymbolicLinks)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString base = SafePathResolver::resolveSymbolicLinks(dir.path());
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc"), base + QStringLiteral("/to-etc")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc/ferrowisps-not-there"), base + QStringLiteral("/dangling")));
    ASSERT_TRUE(QDir(base).mkdir(QStringLiteral("real")));
    ASSERT_TRUE(QFile::link(QStringLiteral("real"), base + QStringLiteral("/relative")));

    struct Case { QString input; std::optional<QString> deniedPath; QString allowedPath; };
    const Case cases[] = {
        {base + QStringLiteral("/to-etc/hosts"), QStringLiteral("/etc/hosts"), {}},
        // A link under a final component that does not exist yet.
        {base + QStringLiteral("/to-etc/missing/new.conf"), QStringLiteral("/etc/missing/new.conf"), {}},
        // Writing through a dangling link would land in /etc.
        {base + QStringLiteral("/dangling"), QStringLiteral("/etc/ferrowisps-not-there"), {}},
        {base + QStringLiteral("/relative/new.txt"), std::nullopt, base + QStringLiteral("/real/new.txt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        const auto result = SafePathResolver::resolve(c.input);
        if (c.deniedPath) {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), (SafePathError{Kind::deniedLocation, *c.deniedPath}));
        } else {
            ASSERT_TRUE(result.has_value());
            EXPECT_EQ(*result, c.allowedPath);
        }
    }
}

TEST(SafePathResolver, RefusesTheRunningExecutableFolderAndItsAncestors)
{
    const QString folder = places().bundle;
    ASSERT_FALSE(folder.isEmpty());
    // The temporary-folder allowance comes first, so a build that lives in the
    // temporary folder (a CI checkout, say) has no protected program folder.
    if (folder.startsWith(places().temp + QLatin1Char('/')))
        GTEST_SKIP() << "the test program runs from the temporary folder";
    const auto inside = SafePathResolver::resolve(folder + QStringLiteral("/plugin.so"));
    ASSERT_FALSE(inside.has_value());
    EXPECT_EQ(inside.error().kind, Kind::deniedLocation);
    EXPECT_FALSE(SafePathResolver::resolve(QFileInfo(folder).path()).has_value());
}

TEST(SafePathResolver, MisconfiguredTemporaryFolderOpensNothing)
{
    struct Case { QString temp; QString input; bool allowed; };
    const Case cases[] = {
        {QStringLiteral("/"), QStringLiteral("/etc/hosts"), false},
        {QStringLiteral("/home/u"), QStringLiteral("/home/u/.ssh/k"), false},
        {QStringLiteral("/var"), QStringLiteral("/var/lib/x"), false},
        {QStringLiteral("/var/tmp"), QStringLiteral("/var/tmp/x"), true},   // a real temp folder inside /var
        {QStringLiteral("/var/tmp/"), QStringLiteral("/var/tmp/x"), true},
    };
    for (const Case& c : cases) {
        const SafePathResolver::Places p{QStringLiteral("/home/u"), c.temp, QStringLiteral("/opt/ferrowisps")};
        EXPECT_EQ(SafePathResolver::resolve(c.input, p).has_value(), c.allowed)
            << c.temp.toStdString() << " " << c.input.toStdString();
    }
}

TEST(SafePathResolver, ResolveItemKeepsTheLinkAndJudgesBothEnds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString base = SafePathResolver::resolveSymbolicLinks(dir.path());
    const QString home = base + QStringLiteral("/home");
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/.config")));
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/real")));
    ASSERT_TRUE(QFile::link(home + QStringLiteral("/real"), home + QStringLiteral("/linkedFolder")));
    ASSERT_TRUE(QFile::link(home + QStringLiteral("/real/a.txt"), home + QStringLiteral("/real/link.txt")));
    ASSERT_TRUE(QFile::link(home + QStringLiteral("/real"), home + QStringLiteral("/.config/out")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/etc/hosts"), home + QStringLiteral("/real/hosts")));
    const SafePathResolver::Places places{home, QStringLiteral("/nonexistent-temp"), QString()};

    struct Case { QString input; std::optional<SafePathResolver::ResolvedItem> allowed; };
    const Case cases[] = {
        // A link stays the link; the folders above it are resolved.
        {home + QStringLiteral("/linkedFolder/link.txt"),
         SafePathResolver::ResolvedItem{home + QStringLiteral("/real/link.txt"), home + QStringLiteral("/real/a.txt")}},
        {home + QStringLiteral("/real/plain.txt"),
         SafePathResolver::ResolvedItem{home + QStringLiteral("/real/plain.txt"), home + QStringLiteral("/real/plain.txt")}},
        {QStringLiteral("~/linkedFolder"),
         SafePathResolver::ResolvedItem{home + QStringLiteral("/linkedFolder"), home + QStringLiteral("/real")}},
        // A link in a protected folder, although it leads somewhere harmless.
        {home + QStringLiteral("/.config/out"), std::nullopt},
        // A harmless link that leads into a protected place.
        {home + QStringLiteral("/real/hosts"), std::nullopt},
        {home + QStringLiteral("/real/../.config"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input.toStdString());
        const auto result = SafePathResolver::resolveItem(c.input, places);
        ASSERT_EQ(result.has_value(), c.allowed.has_value());
        if (c.allowed)
            EXPECT_EQ(*result, *c.allowed);
    }
}
