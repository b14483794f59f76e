#pragma once

#include <QString>

// What a settings pane's coloured header shows: its title, a word at its
// trailing edge, the line under the title, and whether it shows as active.
struct PaneHeader {
    QString title;
    QString trailing;
    QString subtitle;
    bool active = false;
    bool operator==(const PaneHeader&) const = default;
};
