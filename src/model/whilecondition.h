#pragma once

#include "model/payload.h"

#include <QRegularExpression>
#include <QString>

#include <cstdint>

// How a while loop's match is read: `until` finishes as soon as the field's
// text equals the value, `whileEqual` goes on while they are equal.
enum class WhileConditionMode { until, whileEqual };

// When a while loop is finished. Plain value; the while node fills every field.
struct WhileCondition {
    QString field;          // a variable path, without braces, used as stored
    QString value;          // the expected text; may hold "{{path}}" placeholders
    WhileConditionMode mode = WhileConditionMode::until;
    std::int64_t maxIterations = 0; // the engine treats a negative limit as 0

    // True when the loop is finished for `payload`: the field's text form
    // (empty when absent or without one) compared with the rendered value,
    // whole-string, case-sensitive, under canonical equivalence.
    bool evaluateWhileCondition(const Payload& payload) const;

    // Fills "{{path}}" placeholders of `text` with the values' text forms
    // ("payload" is an ordinary key here); text without "{{" is unchanged.
    static QString renderPlaceholders(const QString& text, const Payload& payload);

    // The shared placeholder expression, compiled once on first use.
    static const QRegularExpression& placeholderExpression();

    bool operator==(const WhileCondition&) const = default;
};
