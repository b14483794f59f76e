#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QString>

// Where the screen tests write their pictures: FERROWISPS_SCREENS_DIR, or
// "screens" beside the test binary; made when missing.
inline QString screensDir()
{
    QString dir = qEnvironmentVariable("FERROWISPS_SCREENS_DIR");
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath() + "/screens";
    QDir().mkpath(dir);
    return dir;
}
