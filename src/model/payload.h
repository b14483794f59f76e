#pragma once

#include "model/payloadentries.h"
#include "model/payloadvalue.h"

#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <expected>
#include <initializer_list>
#include <optional>

// What one node hands to the next: a map from key to PayloadValue.
//
// Keys that begin with "_" are internal; "_timer_" and "_eval." keys are
// hidden from the ordinary display. A key holding "." can be read from `data`
// directly but not through a path, since paths split on ".".
//
// A plain value: copies are cheap and share their entries, and a change to
// one copy costs in proportion to what changes, not to the payload's size
// (see PayloadEntries).
struct Payload {
    PayloadEntries data;

    Payload() = default;
    Payload(const PayloadMap& entries) : data(entries) {}
    Payload(const PayloadEntries& entries) : data(entries) {}
    Payload(std::initializer_list<std::pair<QString, PayloadValue>> entries);

    bool isEmpty() const { return data.isEmpty(); }
    qsizetype size() const { return data.size(); }

    // All entries of this payload with every entry of `other` set over them;
    // costs in proportion to the smaller of the two.
    Payload merging(const Payload& other) const;

    // Dotted variable path: the first piece is a key, further pieces are map
    // members or list indices ("items.0.name"), and an accessor ("count",
    // "first", ...) may end the path. Every miss is an absent result.
    std::optional<PayloadValue> valueAtPath(const QString& path) const;

    // (key, log text) pairs for display, in ascending code-point key order,
    // without "_timer_" and "_eval." keys; evaluationEntries() lists only the
    // "_eval." keys.
    // `text` gives an entry's text in place of its log text.
    using EntryText = QString (*)(const QString& key, const PayloadValue& value);
    QList<QPair<QString, QString>> displayEntries(EntryText text = nullptr) const;
    QList<QPair<QString, QString>> evaluationEntries(EntryText text = nullptr) const;

    // "key: logText" per entry in the map's iteration order, internal keys
    // included; empty for an empty payload.
    QStringList keyValueLines() const;

    // The whole payload as pretty JSON with sorted keys and plain values
    // (used by the "{{payload}}" placeholder); never fails (falls back to the
    // key-value lines joined by ", ", or "(empty)").
    QString jsonText() const;

    // One row of the editor's variable picker.
    struct VariableSuggestion {
        QString path;
        QString label;
        bool operator==(const VariableSuggestion&) const = default;
    };
    // Walks `value` below `prefix` and appends paths of map members and first
    // list items to `suggestions` (at most `cap` rows, no path twice).
    static void variableSuggestions(const PayloadValue& value, const QString& prefix, int depth, int maxDepth,
                                    QList<VariableSuggestion>& suggestions, int cap, QSet<QString>& seen);

    // JSON form: one object whose members are the entries in PayloadValue's
    // JSON form.
    JsonValue toJson() const;
    [[nodiscard]] static std::expected<Payload, QString> fromJson(const JsonValue& json);
    [[nodiscard]] static std::expected<Payload, QString> fromJson(const QJsonValue& json);
    // Compact text of the JSON form (sorted keys); fails on non-finite numbers.
    [[nodiscard]] std::expected<QByteArray, JsonWriteError> encodedJson() const;
    [[nodiscard]] static std::expected<Payload, QString> fromEncodedJson(const QByteArray& text);

    bool operator==(const Payload&) const = default;
};

void PrintTo(const Payload& payload, std::ostream* os);
