#pragma once

#include <QString>

// Why a JSON value could not be read as one of the vocabulary's value types.
// Decoding is the one place these types report failure as an error rather
// than as an absent result.
struct JsonDecodeError {
    QString description;

    bool operator==(const JsonDecodeError&) const = default;
};
