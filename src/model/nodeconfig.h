#pragma once

#include "model/anycodable.h"

#include <QString>

#include <optional>

// Reads a node's configuration by the kind each key holds. A key that is
// missing, or that holds a value of another kind, reads as absent (or as the
// caller's default): a number stored under a text key reads as the default
// text, never as its digits. Executors, triggers, the canvas and the field
// editors read the same keys through these, so they agree on what a stored
// value means.
namespace nodeconfig {

// The stored value, or null when the key is missing.
const AnyCodable& value(const AnyCodable::Map& config, const QString& key);

std::optional<QString> text(const AnyCodable::Map& config, const QString& key);
QString text(const AnyCodable::Map& config, const QString& key, const QString& fallback);

std::optional<bool> flag(const AnyCodable::Map& config, const QString& key);
bool flag(const AnyCodable::Map& config, const QString& key, bool fallback);

// A floating-point number, or an integer converted to one.
std::optional<double> number(const AnyCodable::Map& config, const QString& key);
double number(const AnyCodable::Map& config, const QString& key, double fallback);

// An integer, or a finite double inside the 64-bit range truncated toward
// zero.
std::optional<qint64> integer(const AnyCodable::Map& config, const QString& key);
qint64 integer(const AnyCodable::Map& config, const QString& key, qint64 fallback);

} // namespace nodeconfig
