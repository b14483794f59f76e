#pragma once

#include <QString>

// "just now", "15s ago", "3m ago", "2h ago", "1d ago" for a date `seconds`
// ago (a date in the future reads "just now").
QString relativeTimeLabel(double seconds);

// How often that label must be made again: every 5 s while the date is less
// than a minute old, then once a minute.
double relativeTimeRefreshPeriod(double seconds);
