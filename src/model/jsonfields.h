#pragma once

#include "model/jsondecodeerror.h"
#include "model/jsonwriter.h"

#include <QString>

#include <expected>

// Reads the members of one JSON object for a decoder. Every failure names the
// member's place in the document, so a user can find the fault in a
// hand-edited file: "flows[1].nodes[0]: missing key "typeID"",
// "nodes[0].x: expected a number".
class JsonFields {
public:
    // `path` is where the object sits in its document; empty for the top level.
    explicit JsonFields(const JsonValue& object, QString path = {});

    // The member under `key`; a missing member is an error.
    std::expected<const JsonValue*, JsonDecodeError> member(const QString& key) const;
    std::expected<QString, JsonDecodeError> text(const QString& key) const;
    std::expected<bool, JsonDecodeError> boolean(const QString& key) const;
    std::expected<double, JsonDecodeError> number(const QString& key) const;
    // A whole number inside the 64-bit range; "4.0" reads as 4.
    std::expected<qint64, JsonDecodeError> integer(const QString& key) const;
    std::expected<const JsonValue::Array*, JsonDecodeError> array(const QString& key) const;

    // The error of a member of the wrong kind: "<path>.<key>: expected <kind>".
    JsonDecodeError wrongKind(const QString& key, const QString& expected) const;
    // An error about the object itself: "<path>: <what>".
    JsonDecodeError error(const QString& what) const;

    // "<path>.<key>", or the key alone at the top level.
    QString pathOf(const QString& key) const;
    // "<path>[<index>]".
    static QString elementPath(const QString& path, qsizetype index);

private:
    const JsonValue& m_object;
    QString m_path;
};
