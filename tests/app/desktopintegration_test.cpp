#include "app/desktopintegration.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct XdgFixture : ::testing::Test {
    QTemporaryDir home;
    QByteArray oldData, oldConfig;
    void SetUp() override
    {
        oldData = qgetenv("XDG_DATA_HOME");
        oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    }
    void TearDown() override
    {
        qputenv("XDG_DATA_HOME", oldData);
        qputenv("XDG_CONFIG_HOME", oldConfig);
    }
};

TEST(DesktopEntryTest, ExecIsQuoted)
{
    EXPECT_EQ(DesktopIntegration::quotedExec("/opt/my apps/ferrowisps"), "\"/opt/my apps/ferrowisps\"");
    EXPECT_EQ(DesktopIntegration::quotedExec("/a/$b\"c`d\\e%f", {"--hidden"}),
              "\"/a/\\$b\\\"c\\`d\\\\e%%f\" \"--hidden\"");
}

TEST_F(XdgFixture, EntryTypeAndIconAreWrittenOnceAndTheTypeResolves)
{
    const QString exe = "/opt/Ferrowisps Test/ferrowisps";
    auto first = DesktopIntegration::install(exe, true);
    EXPECT_TRUE(first.changed);
    EXPECT_TRUE(first.error.isEmpty()) << first.error.toStdString();
    EXPECT_EQ(DesktopIntegration::desktopEntryPath(), home.filePath("data/applications/com.ferrowisps.app.desktop"));
    const QByteArray entry = readAll(DesktopIntegration::desktopEntryPath());
    EXPECT_TRUE(entry.contains("\nExec=\"/opt/Ferrowisps Test/ferrowisps\" %F\n")) << entry.constData();
    EXPECT_TRUE(entry.contains("\nMimeType=application/x-ferrowisp;\n"));
    EXPECT_TRUE(QFileInfo(DesktopIntegration::iconPath()).size() > 0);
    EXPECT_TRUE(readAll(DesktopIntegration::mimePackagePath()).contains("<glob pattern=\"*.ferrowisp\"/>"));

    const auto modified = QFileInfo(DesktopIntegration::desktopEntryPath()).lastModified();
    EXPECT_FALSE(DesktopIntegration::install(exe, true).changed) << "unchanged files are left alone";
    EXPECT_EQ(QFileInfo(DesktopIntegration::desktopEntryPath()).lastModified(), modified);

    if (QStandardPaths::findExecutable("update-mime-database").isEmpty())
        GTEST_SKIP() << "no update-mime-database";
    QProcess probe;
    probe.start(QStringLiteral(FERROWISPS_MIMEPROBE), {"flow.ferrowisp"});
    ASSERT_TRUE(probe.waitForFinished(30000));
    EXPECT_EQ(probe.readAllStandardOutput().trimmed(), "application/x-ferrowisp");
}

TEST_F(XdgFixture, LoginItemStartsHiddenAndIsRemoved)
{
    EXPECT_FALSE(DesktopIntegration::loginItemEnabled());
    EXPECT_FALSE(DesktopIntegration::updateLoginItem(false, "/usr/bin/ferrowisps").changed);
    EXPECT_TRUE(DesktopIntegration::updateLoginItem(true, "/usr/bin/ferrowisps").changed);
    EXPECT_EQ(DesktopIntegration::autostartPath(), home.filePath("config/autostart/com.ferrowisps.app.mcp.desktop"));
    EXPECT_TRUE(readAll(DesktopIntegration::autostartPath()).contains("\nExec=\"/usr/bin/ferrowisps\" \"--hidden\"\n"));
    EXPECT_FALSE(DesktopIntegration::updateLoginItem(true, "/usr/bin/ferrowisps").changed) << "already registered";
    EXPECT_TRUE(DesktopIntegration::updateLoginItem(false, "/usr/bin/ferrowisps").changed);
    EXPECT_FALSE(DesktopIntegration::loginItemEnabled());
}

}  // namespace
