#pragma once

#include <QFile>
#include <QString>

// How many of Qt's image-format plugins this process has mapped (-1 when its
// map cannot be read).
inline int mappedImageFormatPlugins()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return -1;
    return int(maps.readAll().count("/imageformats/"));
}
