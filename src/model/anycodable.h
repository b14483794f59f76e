#pragma once

#include "model/jsondecodeerror.h"
#include "model/jsonwriter.h"

#include <QByteArray>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <concepts>
#include <cstddef>
#include <expected>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <variant>

// A type-erased JSON value: the configuration of a node, the default of a
// configuration field, the parameters of a JSON-RPC request. Which kind it
// holds is decided by data, so readers ask for the kind they need and get an
// absent result for anything else.
//
// Nested lists and maps hold AnyCodable values themselves; the wrapper is the
// plain value here. Values are immutable once built and cheap to copy (nested
// containers are shared, never changed in place), so they cross threads freely.
class AnyCodable {
public:
    enum class Kind { Null, Boolean, Integer, Double, String, List, Map, Other };

    using List = QList<AnyCodable>;
    using Map = QMap<QString, AnyCodable>;

    AnyCodable() noexcept = default; // null
    AnyCodable(std::nullptr_t) noexcept { }
    AnyCodable(bool value) : m_value(value) { }
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    AnyCodable(T value)
    {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(qint64)) {
            // Above the signed range a value can only be carried as a double.
            if (value > static_cast<T>(std::numeric_limits<qint64>::max())) {
                m_value = static_cast<double>(value);
                return;
            }
        }
        m_value = static_cast<qint64>(value);
    }
    template <std::floating_point T>
    AnyCodable(T value) : m_value(static_cast<double>(value)) { }
    AnyCodable(const QString& value) : m_value(value) { }
    AnyCodable(const char* utf8) : m_value(QString::fromUtf8(utf8)) { }
    AnyCodable(const QStringList& values);
    AnyCodable(const List& values) : m_value(std::make_shared<const List>(values)) { }
    AnyCodable(const Map& values) : m_value(std::make_shared<const Map>(values)) { }

    // Any Qt value: the JSON-like kinds (bool, the integer and floating types,
    // QString, QVariantList, QStringList, QVariantMap, QVariantHash, the
    // QJson types, null) become their AnyCodable kind; anything else (a date,
    // a colour) is kept as it is, as kind Other, which encodes as null.
    static AnyCodable fromVariant(const QVariant& value);

    // Decoding tries null, boolean, 64-bit integer, double, string, array and
    // object in that order, so JSON true never becomes 1 and a number written
    // without fraction or exponent that fits 64 bits stays an integer.
    [[nodiscard]] static std::expected<AnyCodable, JsonDecodeError> fromJson(const QJsonValue& json);
    // Every JsonValue is one of the kinds, so this cannot fail.
    static AnyCodable fromJsonValue(const JsonValue& json);
    // Parses one JSON text (any value, not only objects and arrays).
    [[nodiscard]] static std::expected<AnyCodable, JsonDecodeError> fromJsonText(const QByteArray& text);

    // The JSON tree for the project's JSON writer. Values JSON cannot carry
    // (kind Other, NaN and the infinities) become null, so encoding never
    // fails on account of the held value.
    JsonValue toJson() const;
    // Compact JSON text with sorted keys, written by the project's writer.
    QByteArray jsonText() const;
    // The same tree as a QJsonValue, for Qt APIs; never for stored text.
    QJsonValue toQJsonValue() const;
    // A plain QVariant (QVariantList / QVariantMap for the containers) for
    // code that talks to Qt APIs; kind Other gives the held variant back.
    QVariant toVariant() const;

    Kind kind() const { return static_cast<Kind>(m_value.index()); }
    bool isNull() const { return kind() == Kind::Null; }

    // Strict views: each answers only for its own kind.
    std::optional<bool> boolValue() const;
    std::optional<QString> stringValue() const;
    std::optional<List> listValue() const;
    std::optional<Map> mapValue() const;
    // The held variant of kind Other (a value built by hand that JSON cannot
    // carry); an invalid QVariant for every other kind.
    QVariant otherValue() const;

    // A held double unchanged or a held integer converted; absent otherwise.
    std::optional<double> doubleValue() const;
    // A held integer unchanged, or a held double truncated toward zero when it
    // is finite and inside the signed 64-bit range; absent otherwise.
    std::optional<qint64> intValue() const;

    // The standard text of the value: text without quotes, 2.0 for a whole
    // double, "<null>" for null, containers in square brackets with texts
    // quoted.
    QString description() const;

    // Deep comparison of kind and content, containers included: an integer
    // never equals a double, texts compare by canonical equivalence, and a
    // value always equals itself (NaN included).
    bool operator==(const AnyCodable& other) const;

private:
    using Storage = std::variant<std::monostate, bool, qint64, double, QString,
                                 std::shared_ptr<const List>, std::shared_ptr<const Map>, QVariant>;

    Storage m_value;
};

// Equality as configuration edits use it to tell whether a value changed:
// null equals null, and booleans, integers, doubles (IEEE, so NaN equals
// nothing) and texts (canonically equivalent) equal their own kind only.
// Lists and maps are never equal, not even to themselves, so a caller that
// skips work on an unchanged value always redoes it for containers.
bool configEquals(const AnyCodable& a, const AnyCodable& b);

// Lets GoogleTest show the value in failure messages.
inline void PrintTo(const AnyCodable& value, std::ostream* os)
{
    *os << value.description().toStdString();
}
