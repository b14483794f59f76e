#pragma once

#include <QString>

#include <cstdint>

// The one short text of a duration shown across the application (timer and
// delay cards, keep-awake countdowns): "999ms" below a second, "12.3s" below
// a minute (one decimal, so 59,950 ms and up read "60.0s"), then "61m 1s".
QString formatDuration(std::int64_t milliseconds);
