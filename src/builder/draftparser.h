#pragma once

#include "builder/flowdraft.h"

#include <QString>
#include <QStringList>

#include <variant>

class JsonValue;

// Turns a model's raw reply into one outcome. Tolerant of form (code fences,
// prose around the object, numbers and booleans where texts belong, variant
// spellings of op names) and strict on content (a reply or question needs a
// message, a draft nodes, a change set at least one op). Never fails: every
// text gives exactly one result. Pure, so any thread may call it.
class DraftParser {
public:
    struct Ask {
        QString message;
        QStringList quickReplies; // at most 3
        bool operator==(const Ask&) const = default;
    };
    struct Reply {
        QString message;
        bool operator==(const Reply&) const = default;
    };
    struct Build {
        FlowDraft draft;
        bool operator==(const Build&) const = default;
    };
    struct BuildDelta {
        FlowDraftDelta delta;
        bool operator==(const BuildDelta&) const = default;
    };
    // A build object was found but does not decode; `hint` tells the model.
    struct Malformed {
        QString raw;
        QString hint;
        bool operator==(const Malformed&) const = default;
    };
    // No usable object at all.
    struct Unparseable {
        QString raw;
        bool operator==(const Unparseable&) const = default;
    };
    using Parsed = std::variant<Ask, Reply, Build, BuildDelta, Malformed, Unparseable>;

    static Parsed parse(const QString& reply);

    // What the model is told when its change set, or its new flow, does not
    // decode.
    static QString opsHint();
    static QString nodesHint();

    // The text a configuration value, a set_config value or a connection
    // element becomes: texts as they are, "true"/"false", integers in decimal,
    // doubles in their shortest round-trip form (5 for 5.0), and arrays,
    // objects and null as compact JSON.
    static QString valueText(const JsonValue& value);

    // The last complete top-level {...} of `text` (quotes inside objects
    // respected, braces in strings not counted), or an empty text.
    static QString balancedObject(const QString& text);
    // The content of the last non-empty ``` fenced block, trimmed, or an
    // empty text.
    static QString fencedBlock(const QString& text);
};
