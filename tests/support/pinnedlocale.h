#pragma once

#include <QLocale>

#include <cstdlib>
#include <ctime>

// Pins the time zone to UTC and the locale to US English before a test file's
// first test, so dates format the same on every machine. Including it is
// enough: the one instance below runs at start-up however many of an
// executable's sources include it.
struct PinnedLocale {
    PinnedLocale()
    {
        setenv("TZ", "UTC", 1);
        tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
};

inline const PinnedLocale pinnedLocale;
