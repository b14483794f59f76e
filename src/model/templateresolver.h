#pragma once

#include "model/payload.h"

#include <QRegularExpression>
#include <QString>

#include <functional>

// Fills every "{{path}}" placeholder of a configuration text from `payload`.
//
// The inner text (trimmed of spaces and tabs, Unicode space separators
// included, but not line breaks) is a variable path looked up with
// Payload::valueAtPath and replaced by the value's stringValue(); the single
// word "payload" stands for the whole payload's jsonText(). A path that finds
// nothing, or a value with no text form, gives empty text. Replacements are
// never scanned again, and a text without a complete "{{...}}" (unterminated
// braces included) comes back unchanged. Never fails.
QString resolveTemplate(const QString& templateText, const Payload& payload);

// The placeholder expression: two opening braces, one or more characters
// other than a closing brace (line breaks included), two closing braces.
// Compiled once; safe to share between threads.
const QRegularExpression& placeholderRegularExpression();

// Trims spaces and tabs (any Unicode space separator) from both ends.
QString trimmedPlaceholderPath(QStringView inner);

// Trims plain spaces and tabs from both ends, nothing else (line breaks stay).
QString trimmedSpacesAndTabs(QStringView text);

// Replaces every match of `expression` in `text` with `replacement(inner)`,
// where `inner` is the first capture group. Matches are all found first, so a
// replacement is never matched again. An invalid expression, or a text the
// matcher refuses, leaves the text unchanged.
QString replacePlaceholders(const QString& text, const QRegularExpression& expression,
                            const std::function<QString(QStringView inner)>& replacement);

// The text of the payload entry at a variable path; empty when nothing is
// there or the value is not text.
QString textAtPath(const Payload& payload, const QString& path);

// Fills "{{path}}" placeholders with textAtPath: unlike resolveTemplate,
// "payload" is an ordinary key here and values that are not text fill in
// empty. The loop conditions and the nodes that read a path from their
// configuration fill their placeholders this way.
QString renderPayloadPlaceholders(const QString& text, const Payload& payload);
