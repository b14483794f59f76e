#include "platform/heifimage.h"
#include "platform/loadablemodule.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace loadablemodule_test {

// The file of a library this process has mapped, from /proc/self/maps.
QString mappedLibrary(const QString& name)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QString path = QString::fromLocal8Bit(line.mid(line.indexOf('/')));
        if (line.contains('/') && QFileInfo(path).fileName().startsWith(name))
            return path;
    }
    return {};
}

bool mapped(const QString& name)
{
    return !mappedLibrary(name).isEmpty();
}

// The modules are found beside the program that runs, as the application
// finds them: a test program in build/tests finds build/lib/ferrowisps.
TEST(LoadableModule, TheBuiltModuleLoadsOnFirstUse)
{
    LoadableModule module(QStringLiteral("heif"));
    EXPECT_EQ(module.fileName(), QStringLiteral("libferrowisps_heif.so"));
    const auto heif = loadedModule<HeifModule>(module);
    ASSERT_TRUE(heif) << heif.error().toStdString();
    EXPECT_TRUE(mapped(QStringLiteral("libferrowisps_heif.so")));
    EXPECT_FALSE((*heif)->typeIdentifier(QByteArray("not an image at all")));
    // Loaded once: the same object again.
    EXPECT_EQ(loadedModule<HeifModule>(module).value_or(nullptr), *heif);
}

// A module that cannot be loaded is an error that says why, every time it is
// asked for, never a crash.
TEST(LoadableModule, AModuleThatCannotLoadSaysWhy)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile broken(folder.filePath(QStringLiteral("libferrowisps_broken.so")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("this is not a shared library");
    broken.close();
    // A real library without the entry point.
    const QString core = mappedLibrary(QStringLiteral("libQt6Core.so"));
    ASSERT_FALSE(core.isEmpty());
    ASSERT_TRUE(QFile::link(core, folder.filePath(QStringLiteral("libferrowisps_noentry.so"))));

    const struct {
        const char* name;
        const char* said;
    } cases[] = {
        {"missing", "libferrowisps_missing.so was not found in"},
        {"broken", "libferrowisps_broken.so"},
        {"noentry", "has no module entry point"},
    };
    for (const auto& c : cases) {
        LoadableModule module(QString::fromLatin1(c.name), {folder.path() + QStringLiteral("/nowhere"), folder.path()});
        for (int attempt = 0; attempt < 2; ++attempt) {
            const auto entry = module.entry();
            ASSERT_FALSE(entry) << c.name;
            EXPECT_TRUE(entry.error().contains(QString::fromLatin1(c.said))) << entry.error().toStdString();
        }
    }
}

} // namespace loadablemodule_test
