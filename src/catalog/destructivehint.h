#pragma once

#include <QString>

#include <optional>

// A warning that one node's configuration can destroy data. `fieldID` names
// the configuration key at fault (the inspector shows the warning there);
// absent when no single field is to blame.
struct DestructiveHint {
    std::optional<QString> fieldID;
    QString copy;

    bool operator==(const DestructiveHint&) const = default;
};
