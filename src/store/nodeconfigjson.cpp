#include "store/nodeconfigjson.h"

#include "model/jsonwriter.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <charconv>
#include <cmath>

namespace {

// Reads the configurations this program writes (compact objects of plain
// values) straight into configuration values: loading a library reads tens of
// thousands of them, and going through QJsonDocument doubled the cost. Anything
// out of the ordinary (\u escapes, exponents, duplicate keys, deep nesting,
// malformed text) makes it give up, and the full parser decides instead, so
// both routes always agree.
class PlainConfigReader {
public:
    explicit PlainConfigReader(QByteArrayView text) : m_at(text.data()), m_end(text.data() + text.size()) {}

    std::optional<AnyCodable::Map> readDocument()
    {
        skipSpace();
        if (!take('{'))
            return std::nullopt;
        auto map = readObjectBody(1);
        skipSpace();
        if (!map || m_at != m_end)
            return std::nullopt;
        return map;
    }

private:
    static constexpr int maxDepth = 32;

    void skipSpace()
    {
        while (m_at != m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t'))
            ++m_at;
    }

    bool take(char c)
    {
        if (m_at == m_end || *m_at != c)
            return false;
        ++m_at;
        return true;
    }

    bool takeWord(QByteArrayView word)
    {
        if (m_end - m_at < word.size() || QByteArrayView(m_at, word.size()) != word)
            return false;
        m_at += word.size();
        return true;
    }

    std::optional<AnyCodable> readValue(int depth)
    {
        skipSpace();
        if (m_at == m_end)
            return std::nullopt;
        switch (*m_at) {
        case '{': {
            ++m_at;
            auto map = readObjectBody(depth + 1);
            return map ? std::optional<AnyCodable>(AnyCodable(*map)) : std::nullopt;
        }
        case '[': {
            ++m_at;
            auto list = readArrayBody(depth + 1);
            return list ? std::optional<AnyCodable>(AnyCodable(*list)) : std::nullopt;
        }
        case '"': {
            ++m_at;
            auto text = readString();
            return text ? std::optional<AnyCodable>(AnyCodable(*text)) : std::nullopt;
        }
        case 't':
            return takeWord("true") ? std::optional<AnyCodable>(AnyCodable(true)) : std::nullopt;
        case 'f':
            return takeWord("false") ? std::optional<AnyCodable>(AnyCodable(false)) : std::nullopt;
        case 'n':
            return takeWord("null") ? std::optional<AnyCodable>(AnyCodable()) : std::nullopt;
        default:
            return readNumber();
        }
    }

    std::optional<AnyCodable::Map> readObjectBody(int depth)
    {
        if (depth > maxDepth)
            return std::nullopt;
        AnyCodable::Map map;
        skipSpace();
        if (take('}'))
            return map;
        for (;;) {
            skipSpace();
            if (!take('"'))
                return std::nullopt;
            auto key = readString();
            skipSpace();
            if (!key || !take(':'))
                return std::nullopt;
            auto value = readValue(depth);
            if (!value || map.contains(*key))
                return std::nullopt;
            map.insert(*key, std::move(*value));
            skipSpace();
            if (take('}'))
                return map;
            if (!take(','))
                return std::nullopt;
        }
    }

    std::optional<AnyCodable::List> readArrayBody(int depth)
    {
        if (depth > maxDepth)
            return std::nullopt;
        AnyCodable::List list;
        skipSpace();
        if (take(']'))
            return list;
        for (;;) {
            auto value = readValue(depth);
            if (!value)
                return std::nullopt;
            list.append(std::move(*value));
            skipSpace();
            if (take(']'))
                return list;
            if (!take(','))
                return std::nullopt;
        }
    }

    // After the opening quote. The whole text was checked to be UTF-8.
    std::optional<QString> readString()
    {
        // Most texts hold no escape: they become a QString in one step.
        const char* start = m_at;
        while (m_at != m_end && *m_at != '"' && *m_at != '\\' && uchar(*m_at) >= 0x20)
            ++m_at;
        if (m_at != m_end && *m_at == '"') {
            ++m_at;
            return QString::fromUtf8(QByteArrayView(start, m_at - 1 - start));
        }
        QByteArray unescaped(start, m_at - start);
        for (;;) {
            if (m_at == m_end || uchar(*m_at) < 0x20)
                return std::nullopt;
            const char c = *m_at;
            if (c == '"') {
                ++m_at;
                return QString::fromUtf8(unescaped);
            }
            if (c != '\\') {
                unescaped.append(c);
                ++m_at;
                continue;
            }
            if (m_end - m_at < 2)
                return std::nullopt;
            switch (m_at[1]) {
            case '"': unescaped.append('"'); break;
            case '\\': unescaped.append('\\'); break;
            case '/': unescaped.append('/'); break;
            case 'b': unescaped.append('\b'); break;
            case 'f': unescaped.append('\f'); break;
            case 'n': unescaped.append('\n'); break;
            case 'r': unescaped.append('\r'); break;
            case 't': unescaped.append('\t'); break;
            default: return std::nullopt;   // \u and anything else: the full parser
            }
            m_at += 2;
        }
    }

    // -?(0|[1-9][0-9]*)(\.[0-9]+)? ; an exponent goes to the full parser.
    std::optional<AnyCodable> readNumber()
    {
        const char* start = m_at;
        take('-');
        const char* digits = m_at;
        while (m_at != m_end && *m_at >= '0' && *m_at <= '9')
            ++m_at;
        if (m_at == digits || (*digits == '0' && m_at - digits > 1))
            return std::nullopt;
        bool fraction = false;
        if (take('.')) {
            const char* fractionDigits = m_at;
            while (m_at != m_end && *m_at >= '0' && *m_at <= '9')
                ++m_at;
            if (m_at == fractionDigits)
                return std::nullopt;
            fraction = true;
        }
        if (m_at != m_end && (*m_at == 'e' || *m_at == 'E'))
            return std::nullopt;
        if (!fraction) {
            qint64 integer = 0;
            const auto [end, error] = std::from_chars(start, m_at, integer);
            if (error != std::errc() || end != m_at)
                return std::nullopt;   // beyond 64 bits: a double, as the full parser decides
            return AnyCodable(integer);
        }
        double number = 0;
        const auto [end, error] = std::from_chars(start, m_at, number);
        if (error != std::errc() || end != m_at || !std::isfinite(number))
            return std::nullopt;
        // Qt's parser keeps a whole number written with a fraction ("2.0",
        // "-0.0") as an integer when it fits 64 bits; so does this reader.
        if (std::trunc(number) == number && number >= -9223372036854775808.0 && number < 9223372036854775808.0)
            return AnyCodable(qint64(number));
        return AnyCodable(number);
    }

    const char* m_at;
    const char* m_end;
};

AnyCodable::Map configFromQtParser(QByteArrayView utf8)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(utf8.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return {};
    auto decoded = AnyCodable::fromJson(QJsonValue(document.object()));
    if (!decoded)
        return {};
    return decoded->mapValue().value_or(AnyCodable::Map());
}

} // namespace

QByteArray nodeConfigJson(const AnyCodable::Map& config)
{
    return writeJson(AnyCodable(config).toJson()).value_or(QByteArrayLiteral("{}"));
}

AnyCodable::Map nodeConfigFromJson(QByteArrayView utf8)
{
    if (utf8.isNull())
        return {};
    if (utf8.isValidUtf8()) {
        if (auto plain = PlainConfigReader(utf8).readDocument())
            return *plain;
    }
    return configFromQtParser(utf8);
}

AnyCodable::Map nodeConfigFromJsonWithQt(QByteArrayView utf8)
{
    return utf8.isNull() ? AnyCodable::Map() : configFromQtParser(utf8);
}
