#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// File names as the system gives them are bytes, mostly UTF-8 but not
// always (a name made under a Latin-1 locale, a file from an old archive).
// QFile::decodeName turns the bytes that are not UTF-8 into U+FFFD, and
// the name so decoded names no file. These two keep every name: a byte that
// is not part of valid UTF-8 decodes to a lone surrogate U+DC80..U+DCFF,
// and encodes back to the same byte, so a path read from the system opens
// the same file when it goes back to it.
//
// Names come from the system through decodeFileName (inotify, readdir,
// realpath) and go back to it through encodeFileName (open, rename, stat);
// QFile on such a path would open "?" instead.
QString decodeFileName(QByteArrayView bytes);
QByteArray encodeFileName(QStringView name);
