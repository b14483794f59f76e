#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <expected>
#include <utility>
#include <variant>
#include <vector>

// The project's one JSON writer.
//
// Every text that is stored, exported, compared or sent to a peer is written
// here, never with QJsonDocument, because the exact spelling matters:
//   * object members can be sorted in the one fixed order (`jsonKeyLess`):
//     ascending, letter case ignored, runs of ASCII digits compared by their
//     numeric value ("k2" before "k10"), ties broken by the plain code points so
//     the order is total;
//   * integers and doubles stay distinct: an integer is written as its decimal
//     digits; a double with no fraction part (within the 64-bit integer range)
//     is written without one ("3", never "3.0"), any other double in the
//     shortest form that reads back to the same double (std::to_chars);
//   * a double that is NaN or infinite has no JSON form: writing fails with
//     `JsonWriteError::NonFiniteNumber` instead of producing invalid text;
//   * "/" is escaped as "\/" only when asked (`escapeSlashes`);
//   * two layouts: compact (no blanks at all) and pretty (one member or element
//     per line, two blanks of indentation per level, " : " between a name and
//     its value, "{}" and "[]" for empty containers).
//
// Input is a small value tree, `JsonValue`, which keeps the member order it was
// built with (used when `sortKeys` is off). `JsonValue::fromQJsonValue` and
// `JsonValue::fromVariant` convert parsed or Qt data without merging integers
// into doubles. `parseJson` reads text into the same tree (through Qt's parser,
// whose nesting limit is `kJsonMaxDepth`).
//
// Example:
//   JsonValue::Object o{{"b", 1}, {"a", JsonValue("x/y")}};
//   QByteArray text = writeJson(JsonValue(o), {.layout = JsonLayout::Pretty}).value();

class JsonValue;

// Deeper trees are refused by the writer: Qt's parser stops at the same depth,
// so whatever is written here can be read back, and recursion stays bounded.
inline constexpr int kJsonMaxDepth = 1024;

class JsonValue {
public:
    enum class Type { Null, Bool, Integer, Double, String, Array, Object };
    using Array = std::vector<JsonValue>;
    using Member = std::pair<QString, JsonValue>;
    using Object = std::vector<Member>;

    JsonValue() = default;                       // null
    JsonValue(std::nullptr_t) {}
    JsonValue(bool b) : m_value(b) {}
    JsonValue(int i) : m_value(std::int64_t(i)) {}
    JsonValue(std::int64_t i) : m_value(i) {}
    JsonValue(long long i) : m_value(std::int64_t(i)) {}
    JsonValue(double d) : m_value(d) {}
    JsonValue(const QString& s) : m_value(s) {}
    JsonValue(const char* s) : m_value(QString::fromUtf8(s)) {}
    JsonValue(Array a) : m_value(std::move(a)) {}
    JsonValue(Object o) : m_value(std::move(o)) {}

    Type type() const { return Type(m_value.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInteger() const { return type() == Type::Integer; }
    bool isDouble() const { return type() == Type::Double; }
    bool isNumber() const { return isInteger() || isDouble(); }
    bool isString() const { return type() == Type::String; }
    bool isArray() const { return type() == Type::Array; }
    bool isObject() const { return type() == Type::Object; }

    bool toBool() const { return isBool() && std::get<bool>(m_value); }
    std::int64_t toInteger() const;              // doubles truncated; others 0
    double toDouble() const;                     // integers converted; others 0
    QString toString() const { return isString() ? std::get<QString>(m_value) : QString(); }
    const Array& toArray() const;                // empty for other types
    const Object& toObject() const;              // empty for other types
    Array& array() { return std::get<Array>(m_value); }    // precondition: isArray()
    Object& object() { return std::get<Object>(m_value); } // precondition: isObject()

    // The first member named `key`, or nullptr (also for non-objects).
    const JsonValue* member(const QString& key) const;
    // Appends a member to an object (keeps insertion order).
    void insert(const QString& key, JsonValue value);

    // Qt's parsed values: integers (QJsonValue keeps them as qint64 through
    // toVariant()) stay Integer, everything else numeric becomes Double.
    static JsonValue fromQJsonValue(const QJsonValue& value);
    // QVariant graphs: maps (QVariantMap/QVariantHash), lists (QVariantList,
    // QStringList), strings, bools, integer and floating types, null/invalid;
    // anything else becomes its toString() text.
    static JsonValue fromVariant(const QVariant& value);
    QVariant toVariant() const;

    bool operator==(const JsonValue&) const = default;

private:
    std::variant<std::monostate, bool, std::int64_t, double, QString, Array, Object> m_value;
};

enum class JsonLayout { Compact, Pretty };

struct JsonWriteOptions {
    JsonLayout layout = JsonLayout::Compact;
    bool sortKeys = true;
    bool escapeSlashes = false;
};

enum class JsonWriteError { NonFiniteNumber, TooDeep };
QString jsonWriteErrorText(JsonWriteError error);

// Writes `value` as UTF-8 JSON text.
[[nodiscard]] std::expected<QByteArray, JsonWriteError> writeJson(const JsonValue& value,
                                                                  const JsonWriteOptions& options = {});

// The member order used when sorting keys (see top of file).
bool jsonKeyLess(const QString& a, const QString& b);
// The positions of `keys` in that order (each key folded once).
std::vector<std::size_t> jsonKeyOrder(const std::vector<QString>& keys);

// Appends `text` as a JSON string (quoted and escaped) exactly as the writer
// spells it.
void appendJsonString(QByteArray& out, QStringView text, bool escapeSlashes);

// A double's JSON spelling as the writer uses it (whole numbers without a
// fraction, otherwise shortest round-trip). Precondition: finite.
QByteArray jsonNumberText(double value);

// JSON text may spell half of a surrogate pair alone ("\ud800"). Such text is
// no Unicode and has no UTF-8 form, so writing it would change it; like an
// invalid UTF-8 sequence, every reader of parsed JSON takes it as U+FFFD
// through this function, so what is read writes back as it was read.
QString wellFormedText(const QString& text);

// Reads JSON text (any top-level value). Errors carry Qt's parser message and
// the byte offset. Invalid UTF-8, deep nesting and trailing garbage are errors.
// Half a surrogate pair escaped alone ("\udc00") reads as U+FFFD, in texts and
// member names alike, so whatever is read writes back unchanged.
[[nodiscard]] std::expected<JsonValue, QString> parseJson(const QByteArray& text);
