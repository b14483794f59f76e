#pragma once

#include <source_location>

// Checks a condition the code relies on and can recover from. When it does
// not hold, the log says what broke and where, and the result is false so the
// caller takes its way out (leaves the item out, returns early) instead of
// going on silently. Never aborts: a broken invariant in one flow must not end
// the application.
bool invariantHolds(bool condition, const char* what,
                    const std::source_location& where = std::source_location::current());
