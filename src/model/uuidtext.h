#pragma once

#include <QString>
#include <QUuid>

// Identifiers are written as upper-case UUID text without braces wherever they
// are stored, exported or shown ("6F9619FF-8B86-D011-B42D-00CF4FC964FF").
inline QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// Reads UUID text with or without braces, in either letter case. A text that is
// not a UUID gives a null QUuid.
inline QUuid uuidFromText(const QString& text)
{
    return QUuid::fromString(text.trimmed());
}
