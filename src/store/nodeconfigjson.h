#pragma once

#include "model/anycodable.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// A node's configuration as it is kept in nodes.config_json: one compact JSON
// object written by the project's JSON writer. Values JSON cannot carry (NaN,
// the infinities, values of kind Other) are written as null, so encoding only
// fails for a tree too deep to read back; that configuration is stored as "{}".
QByteArray nodeConfigJson(const AnyCodable::Map& config);

// Reads config_json back from its UTF-8 bytes. NULL (a null view), text that is not a JSON object, and objects
// holding values AnyCodable cannot decode all give an empty configuration.
AnyCodable::Map nodeConfigFromJson(QByteArrayView utf8);

// The same through Qt's JSON parser alone; the reference the fast reader of
// nodeConfigFromJson() is checked against.
AnyCodable::Map nodeConfigFromJsonWithQt(QByteArrayView utf8);
