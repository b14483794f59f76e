#pragma once

#include <QList>
#include <QString>

#include <optional>

// The live check of a JSON body: nothing for a valid (or blank) text,
// otherwise the message shown under the editor. The top level must be an
// object or an array; a parse failure names where it happened as
// "Invalid JSON around line L, column C." (counted in the text as typed);
// a text holding an unpaired surrogate gives "Invalid text encoding".
std::optional<QString> validateJSON(const QString& text);

// One coloured stretch of a JSON text, in UTF-16 positions of the whole text.
enum class JSONColourRole { String, Key, Number, Literal, Bracket };
struct JSONColourRange {
    qsizetype start = 0;
    qsizetype length = 0;
    JSONColourRole role = JSONColourRole::String;
    bool operator==(const JSONColourRange&) const = default;
};

// The five colouring rules applied in order over the whole text (strings,
// object keys with their colon, numbers, the literals true, false and null,
// brackets); a later rule's range overrides an earlier one where they
// overlap, so the list is in rule order and is painted in that order.
QList<JSONColourRange> jsonColourRanges(const QString& text);
