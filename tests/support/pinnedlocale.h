#pragma once

#include <QLocale>

#include <cstdlib>
#include <ctime>

// Pins the time zone to UTC and the locale to US English before a test file's
// first test, so dates format the same on every machine. Include it in one
// translation unit of a test executable and keep a `PinnedLocale` at
// namespace scope there.
struct PinnedLocale {
    PinnedLocale()
    {
        setenv("TZ", "UTC", 1);
        tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
};
