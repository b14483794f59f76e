#include "platform/appdatadirectory.h"
#include "platform/preferences.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(Preferences, AnnouncesRealChangesOnlyAndReadsBackAfterReopening)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("preferences.ini"));
    {
        Preferences preferences(std::make_unique<QSettings>(file, QSettings::IniFormat));
        QStringList spy;
        QObject::connect(&preferences, &Preferences::changed, [&](const QString& key) { spy << key; });

        EXPECT_FALSE(preferences.boolValue(PreferenceKeys::webhookEnabled));
        EXPECT_TRUE(preferences.boolValue(PreferenceKeys::webhookEnabled, true)) << "absent key gives the fallback";

        preferences.setValue(PreferenceKeys::webhookEnabled, true);
        preferences.setValue(PreferenceKeys::webhookEnabled, true);
        preferences.remove(QStringLiteral("neverStored"));
        ASSERT_EQ(spy.count(), 1) << "rewriting the same value or removing an absent key is silent";
        EXPECT_EQ(spy.at(0), PreferenceKeys::webhookEnabled);

        preferences.setValue(PreferenceKeys::allTriggersDisabled, false);
        preferences.remove(PreferenceKeys::allTriggersDisabled);
        EXPECT_EQ(spy.count(), 3);
        EXPECT_FALSE(preferences.contains(PreferenceKeys::allTriggersDisabled));
        preferences.sync();
    }
    Preferences reopened(std::make_unique<QSettings>(file, QSettings::IniFormat));
    EXPECT_TRUE(reopened.boolValue(PreferenceKeys::webhookEnabled)) << "Booleans survive the INI file's text form";
}

TEST(Preferences, SharedStoreLivesInTheTestFolder)
{
    Preferences& shared = Preferences::shared();
    EXPECT_EQ(&shared, &Preferences::shared());
    shared.setValue(QStringLiteral("sharedProbe"), QStringLiteral("x"));
    shared.sync();
    QSettings onDisk(testDataDirectory() + QStringLiteral("/preferences.ini"), QSettings::IniFormat);
    EXPECT_EQ(onDisk.value(QStringLiteral("sharedProbe")).toString(), QStringLiteral("x"));
    shared.remove(QStringLiteral("sharedProbe"));
}
