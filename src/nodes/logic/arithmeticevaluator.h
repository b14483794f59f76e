#pragma once

#include <QList>
#include <QString>

#include <expected>

// A small calculator over 64-bit floats: numbers, + - * / %, unary signs and
// parentheses, nothing else (no exponents, no names). Evaluation is left to
// right by the usual precedence; infinities and NaN are ordinary results.
// The math node is its one user; its input comes from payload values spliced
// into the expression, so everything here is outside text.
namespace ArithmeticEvaluator {

struct Token {
    enum class Kind { Number, Plus, Minus, Star, Slash, Percent, LParen, RParen };
    Kind kind;
    double number = 0; // Number only
    bool operator==(const Token&) const = default;
};

// One of the messages listed in arithmeticevaluator.cpp ("division by zero",
// "unexpected token", …).
struct ArithmeticError {
    QString message;
    bool operator==(const ArithmeticError&) const = default;
};

// Unary signs and parentheses may nest this deep; deeper input is refused
// with "expression nested too deeply" rather than exhausting the stack.
inline constexpr int maxNesting = 256;

[[nodiscard]] std::expected<QList<Token>, ArithmeticError> tokenize(const QString& text);
[[nodiscard]] std::expected<double, ArithmeticError> evaluate(const QString& text);

} // namespace ArithmeticEvaluator
