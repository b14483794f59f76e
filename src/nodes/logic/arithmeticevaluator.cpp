#include "nodes/logic/arithmeticevaluator.h"

#include "model/graphemes.h"
#include "model/payloadvalue.h"

#include <charconv>
#include <cmath>

namespace ArithmeticEvaluator {
namespace {

using Kind = Token::Kind;

ArithmeticError malformed(const QString& message)
{
    return ArithmeticError { message };
}

std::optional<Kind> operatorKind(QChar c)
{
    switch (c.unicode()) {
    case u'(': return Kind::LParen;
    case u')': return Kind::RParen;
    case u'+': return Kind::Plus;
    case u'-': return Kind::Minus;
    case u'*': return Kind::Star;
    case u'/': return Kind::Slash;
    case u'%': return Kind::Percent;
    default: return std::nullopt;
    }
}

// A user-perceived character as its kind is judged: by its first code point.
char32_t firstCodePoint(QStringView cluster)
{
    if (cluster.size() >= 2 && cluster[0].isHighSurrogate() && cluster[1].isLowSurrogate())
        return QChar::surrogateToUcs4(cluster[0], cluster[1]);
    return cluster[0].unicode();
}

bool isWhiteSpace(QStringView cluster)
{
    return QChar::isSpace(firstCodePoint(cluster));
}

bool continuesNumber(QStringView cluster)
{
    return cluster == u"." || QChar::isNumber(firstCodePoint(cluster));
}

// The C conversion of the whole literal. Literals are digits and points, so
// the locale-free reader gives the same double as strtod; what it does not
// take (other scripts' digits, a lone point, a value out of range) goes the
// slow way, which also turns overflow into infinity.
std::optional<double> literalValue(const QString& literal)
{
    char buffer[64];
    if (literal.size() < qsizetype(sizeof buffer)) {
        qsizetype n = 0;
        for (const QChar c : literal) {
            if (c.unicode() > 0x7F)
                break;
            buffer[n++] = char(c.unicode());
        }
        if (n == literal.size()) {
            double value = 0;
            const auto [end, error] = std::from_chars(buffer, buffer + n, value);
            if (error == std::errc() && end == buffer + n)
                return value;
        }
    }
    return PayloadValue::string(literal).doubleValue();
}

class Parser {
public:
    explicit Parser(const QList<Token>& tokens) : m_tokens(tokens) { }

    std::expected<double, ArithmeticError> expression()
    {
        auto value = term();
        while (value && (peek(Kind::Plus) || peek(Kind::Minus))) {
            const Kind op = m_tokens[m_position++].kind;
            const auto right = term();
            if (!right)
                return right;
            *value = op == Kind::Plus ? *value + *right : *value - *right;
        }
        return value;
    }

    bool atEnd() const { return m_position >= m_tokens.size(); }

private:
    bool peek(Kind kind) const { return !atEnd() && m_tokens[m_position].kind == kind; }

    std::expected<double, ArithmeticError> term()
    {
        auto value = factor();
        while (value && (peek(Kind::Star) || peek(Kind::Slash) || peek(Kind::Percent))) {
            const Kind op = m_tokens[m_position++].kind;
            const auto right = factor();
            if (!right)
                return right;
            if (op == Kind::Star) {
                *value *= *right;
            } else if (*right == 0) {
                return std::unexpected(malformed(op == Kind::Slash ? QStringLiteral("division by zero")
                                                                   : QStringLiteral("modulo by zero")));
            } else {
                *value = op == Kind::Slash ? *value / *right : std::fmod(*value, *right);
            }
        }
        return value;
    }

    std::expected<double, ArithmeticError> factor()
    {
        if (atEnd())
            return std::unexpected(malformed(QStringLiteral("unexpected end of expression")));
        const Token& token = m_tokens[m_position++];
        switch (token.kind) {
        case Kind::Number:
            return token.number;
        case Kind::Plus:
        case Kind::Minus:
        case Kind::LParen: {
            if (m_depth >= maxNesting)
                return std::unexpected(malformed(QStringLiteral("expression nested too deeply")));
            ++m_depth;
            auto value = token.kind == Kind::LParen ? expression() : factor();
            --m_depth;
            if (!value)
                return value;
            if (token.kind == Kind::Minus)
                return -*value;
            if (token.kind == Kind::LParen) {
                if (!peek(Kind::RParen))
                    return std::unexpected(malformed(QStringLiteral("missing closing parenthesis")));
                ++m_position;
            }
            return value;
        }
        default:
            return std::unexpected(malformed(QStringLiteral("unexpected token")));
        }
    }

    const QList<Token>& m_tokens;
    qsizetype m_position = 0;
    int m_depth = 0;
};

} // namespace

std::expected<QList<Token>, ArithmeticError> tokenize(const QString& text)
{
    QList<Token> tokens;
    const QList<QStringView> characters = graphemeViews(text);
    for (qsizetype i = 0; i < characters.size();) {
        const QStringView c = characters[i];
        if (isWhiteSpace(c)) {
            ++i;
            continue;
        }
        if (c.size() == 1) {
            if (const std::optional<Kind> kind = operatorKind(c[0])) {
                tokens.append(Token { *kind });
                ++i;
                continue;
            }
        }
        if (c.size() == 1 && (c[0] == u'.' || (c[0] >= u'0' && c[0] <= u'9'))) {
            QString literal;
            bool point = false;
            for (; i < characters.size() && continuesNumber(characters[i]); ++i) {
                if (characters[i] == u".") {
                    if (point)
                        return std::unexpected(malformed(QStringLiteral("number with two decimal points")));
                    point = true;
                }
                literal += characters[i];
            }
            // The C conversion of the whole literal: digits of other scripts
            // or a lone point are left over, so the literal is refused.
            const std::optional<double> value = literalValue(literal);
            if (!value)
                return std::unexpected(malformed(QStringLiteral("invalid number '") + literal + u'\''));
            tokens.append(Token { Kind::Number, *value });
            continue;
        }
        return std::unexpected(malformed(QStringLiteral("unexpected character '") + c.toString() + u'\''));
    }
    if (tokens.isEmpty())
        return std::unexpected(malformed(QStringLiteral("empty expression")));
    return tokens;
}

std::expected<double, ArithmeticError> evaluate(const QString& text)
{
    const auto tokens = tokenize(text);
    if (!tokens)
        return std::unexpected(tokens.error());
    Parser parser(*tokens);
    const auto value = parser.expression();
    if (!value)
        return value;
    if (!parser.atEnd())
        return std::unexpected(malformed(QStringLiteral("unexpected trailing tokens")));
    return value;
}

} // namespace ArithmeticEvaluator
