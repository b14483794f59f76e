#pragma once

// Stores `value` in `field` and tells whether observers must hear of it. The
// observable records announce a property only when its value really changed,
// yet always keep what was assigned (two equal dates may still differ in their
// time zone, say).
template <typename T>
[[nodiscard]] bool storeChanged(T& field, const T& value)
{
    const bool changed = !(field == value);
    field = value;
    return changed;
}
