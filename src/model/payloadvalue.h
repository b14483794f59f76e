#pragma once

#include "model/jsonwriter.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <variant>

class PayloadValue;
using PayloadMap = QMap<QString, PayloadValue>;
using PayloadList = QList<PayloadValue>;

// The typed value that travels between nodes inside a Payload.
//
// A plain copyable value (nested maps and lists are owned, copy-on-write).
// Text forms differ by purpose and are exact:
//   stringValue() — the value's text for placeholders and comparisons
//                   (a number 3 gives "3.0"; json/array give compact JSON with
//                   sorted keys and unescaped "/");
//   previewText() — the short display text (3 gives "3");
//   logText()     — the preview with "Bearer " tokens masked.
class PayloadValue {
public:
    enum class Type { String, Number, Boolean, Json, Array, File, BlobRef, Null };

    struct BlobRefData {
        QString path;
        std::int64_t byteCount = 0;
        bool operator==(const BlobRefData&) const = default;
    };

    // Values built from outside text (parsingJSON, fromAny, JSON form) are
    // refused beyond this nesting depth: the value's stored JSON form doubles
    // the depth, and it must stay within what the JSON reader accepts
    // (kJsonMaxDepth) so that whatever is stored can be read back.
    static constexpr int kMaxNestingDepth = 500;

    PayloadValue() = default;                            // null
    static PayloadValue string(const QString& text);
    static PayloadValue number(double value);
    static PayloadValue boolean(bool value);
    static PayloadValue json(const PayloadMap& map);
    static PayloadValue array(const PayloadList& list);
    static PayloadValue file(const QString& path);
    static PayloadValue blobRef(const QString& path, std::int64_t byteCount);
    static PayloadValue null() { return {}; }

    Type type() const;
    bool isNull() const { return type() == Type::Null; }

    // What a value holds anywhere inside it, recorded as maps and lists are
    // built, so asking costs the same however large the value: how many
    // levels it nests (a value on its own is one level; counted up to
    // 65,535), whether a number in it is not finite, whether a spilled blob
    // is in it.
    struct Shape {
        std::uint16_t levels = 1;
        bool nonFiniteNumber = false;
        bool blobRef = false;
    };
    Shape shape() const;

    // Direct access to the associated data; empty/zero for other cases.
    QString text() const;            // string: the text; file: the path; blobRef: the path
    double numberData() const;       // number only
    bool booleanData() const;        // boolean only
    const PayloadMap& jsonData() const;
    const PayloadList& arrayData() const;
    BlobRefData blobRefData() const;

    // Conversions (absent when the case has none).
    std::optional<QString> stringValue() const;
    std::optional<double> doubleValue() const;

    // The value as a plain Qt object graph: string → QString, number → double,
    // boolean → bool, json → QVariantMap, array → QVariantList, file/blobRef →
    // the path, null → QVariant::fromValue(nullptr).
    QVariant anyValue() const;
    static QVariantMap anyDictionary(const PayloadMap& map);
    static QVariantList anyArray(const PayloadList& list);
    // How plainJson() writes what plain JSON has no place for.
    struct PlainJsonForm {
        // A blob reference: its path, or (where set) this text instead.
        std::optional<QString> blobRefText;
        // A number without a JSON form (NaN, an infinity): kept as it is
        // (the writer refuses it), or null.
        bool nonFiniteAsNull = false;
    };
    // The same plain form as a JSON tree (what anyValue() would serialise
    // to); the first with the default form.
    JsonValue plainJson() const;
    JsonValue plainJson(const PlainJsonForm& form) const;
    static JsonValue plainJson(const PayloadMap& map);

    // From a plain graph: a PayloadValue inside the variant is taken as it is;
    // maps become json, lists array, strings string, bools boolean, numbers
    // number, null null; anything else its textual description.
    static PayloadValue fromAny(const QVariant& value);
    // From a JSON tree (integers become doubles).
    static PayloadValue fromPlainJson(const JsonValue& value);

    // Text that may hold JSON (also model output inside a Markdown code fence).
    // Never fails: anything that is not an object or array gives string with
    // the input text unchanged.
    static PayloadValue parsingJSON(const QString& text);
    static QString strippingCodeFences(const QString& text);

    QString previewText() const;
    QString logText() const;
    // How the preview and log texts write a map ("{key: value, ...}") and a
    // list ("[a, b]"), each entry as `entry` writes it (a map's with its key).
    static QString listingText(const PayloadMap& map,
                               const std::function<QString(const QString& key, const PayloadValue& value)>& entry);
    static QString listingText(const PayloadList& list, const std::function<QString(const PayloadValue& value)>& entry);
    static QString maskedBearerText(const QString& text);
    // The byte-count text shown for blob references ("66 KB", "1.5 MB").
    static QString byteCountText(std::int64_t bytes);

    // A copy with every value inside that is neither a map nor a list (this
    // one too, when it is neither) replaced by `leaf` of it; maps and lists
    // are rebuilt around the results, keys and order kept.
    PayloadValue mappingLeaves(const std::function<PayloadValue(const PayloadValue& leaf)>& leaf) const;

    // Named accessors at the end of variable paths ("count", "first", ...).
    std::optional<PayloadValue> applyingAccessor(const QString& name) const;

    // The JSON form: {"type": ..., "value": ..., "byteCount": ...}.
    JsonValue toJson() const;
    [[nodiscard]] static std::expected<PayloadValue, QString> fromJson(const JsonValue& json);
    [[nodiscard]] static std::expected<PayloadValue, QString> fromJson(const QJsonValue& json);
    // The JSON form as compact text, as stored and as measured for spilling
    // (sorted keys, "/" escaped); fails for values holding non-finite numbers.
    [[nodiscard]] std::expected<QByteArray, JsonWriteError> encodedJson() const;

    // Moves a value whose encoded JSON form is longer than `limit` bytes into
    // the file `name` ("/" and ":" replaced by "_") inside `folder` and returns
    // a blobRef to it. Missing folders are made 0700 and the file 0600,
    // whatever the umask. Every failure keeps the value inline.
    static std::optional<PayloadValue> spilled(const std::optional<PayloadValue>& value, std::int64_t limit,
                                               const QString& folder, const QString& name);

    // Structural equality (numbers by ==, so NaN differs from itself). A
    // convenience for tests and change detection.
    bool operator==(const PayloadValue&) const = default;

private:
    struct FileData {
        QString path;
        bool operator==(const FileData&) const = default;
    };
    // Maps and lists with their shape (which follows from the elements, so
    // equality reads only the elements).
    struct MapData {
        PayloadMap map;
        Shape shape;
        bool operator==(const MapData& other) const { return map == other.map; }
    };
    struct ListData {
        PayloadList list;
        Shape shape;
        bool operator==(const ListData& other) const { return list == other.list; }
    };
    using Storage = std::variant<QString, double, bool, MapData, ListData, FileData, BlobRefData, std::monostate>;
    explicit PayloadValue(Storage s) : m_value(std::move(s)) {}

    Storage m_value = std::monostate{};
};

Q_DECLARE_METATYPE(PayloadValue)

// The description of a value is its preview text (so it can be streamed
// into messages and test output).
QString toString(const PayloadValue& value);
void PrintTo(const PayloadValue& value, std::ostream* os);
