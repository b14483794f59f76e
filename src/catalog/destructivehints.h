#pragma once

#include "catalog/destructivehint.h"
#include "model/anycodable.h"

#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The hint functions the built-in catalogue attaches to its node types. Each
// looks at one node's configuration and returns a warning when that
// configuration can destroy data. They are pure and may run on any thread.
//
// "The text under a key" below means the value when it holds text; "the
// boolean under a key" the value when it holds a boolean. Each function says
// what a missing key or another kind counts as.

struct DestructiveScriptPattern {
    QRegularExpression pattern;
    QString label;
};

// Nine case-sensitive patterns, in the order they are tried, each with the
// label a hint names. Built once; read-only afterwards.
const QList<DestructiveScriptPattern>& destructiveScriptPatterns();

// Lower-case shortcut texts that can quit an app, close a window or empty
// the Trash.
const QSet<QString>& destructiveShortcuts();

// "script": the first pattern in table order that matches anywhere decides
// (so `sudo rm -rf /x` is "rm", not "sudo"). Missing or non-text: no hint.
std::optional<DestructiveHint> scriptDestructiveHint(const AnyCodable::Map& config);
// "method": a DELETE request, in any letter case. Missing means GET.
std::optional<DestructiveHint> apiRequestDestructiveHint(const AnyCodable::Map& config);
// "mode" (default "move") and "overwrite" (on unless the boolean false).
std::optional<DestructiveHint> moveFileDestructiveHint(const AnyCodable::Map& config);
// "overwrite": only the boolean true.
std::optional<DestructiveHint> renameFileDestructiveHint(const AnyCodable::Map& config);
// "permanent": only the boolean true.
std::optional<DestructiveHint> moveToTrashDestructiveHint(const AnyCodable::Map& config);
// "mode": exactly "overwrite", the default when missing or not text.
std::optional<DestructiveHint> writeFileDestructiveHint(const AnyCodable::Map& config);
// "shortcut", lower-cased, exactly one of destructiveShortcuts().
std::optional<DestructiveHint> simulateKeysDestructiveHint(const AnyCodable::Map& config);
// Any destructive agent tool switched on; the hint names no single field.
std::optional<DestructiveHint> agentDestructiveHint(const AnyCodable::Map& config);

// The destructive agent tools whose "tool_<name>" key holds the boolean
// true, sorted by Unicode scalar values.
QStringList enabledDestructiveAgentTools(const AnyCodable::Map& config);
