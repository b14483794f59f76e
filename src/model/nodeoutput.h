#pragma once

#include "model/payload.h"
#include "model/whilecondition.h"

#include <QList>
#include <QMap>
#include <QString>

#include <variant>

// What a node executor returns: what it produced, which outlets pass it on,
// and whether the engine is to run a loop. Exactly one of the cases below.
//   payload            — the ordinary result, through every outlet;
//   branch             — only the outlet "outlet_" + outletLabel passes payload on;
//   forEach            — one payload per iteration through "outlet_loop", then "outlet_done";
//   whileLoop          — a while loop from seed until condition holds or its limit;
//   routed             — a payload per outlet port id;
//   forEachWithScalar  — a for-each through loopOutlet plus one payload through scalarOutlet.
struct NodeOutput {
    enum class Kind { payload, branch, forEach, whileLoop, routed, forEachWithScalar };

    struct Branch {
        QString outletLabel;
        Payload payload;
        bool operator==(const Branch&) const = default;
    };
    struct ForEach {
        QList<Payload> items;
        bool operator==(const ForEach&) const = default;
    };
    struct WhileLoop {
        Payload seed;
        WhileCondition condition;
        bool operator==(const WhileLoop&) const = default;
    };
    struct Routed {
        QMap<QString, Payload> outlets; // outlet port id → payload
        bool operator==(const Routed&) const = default;
    };
    struct ForEachWithScalar {
        QList<Payload> items;
        QString scalarOutlet;  // port id
        Payload scalarPayload;
        QString loopOutlet;    // port id
        bool operator==(const ForEachWithScalar&) const = default;
    };

    // Alternatives in the order of Kind.
    std::variant<Payload, Branch, ForEach, WhileLoop, Routed, ForEachWithScalar> value;

    static NodeOutput payload(Payload p) { return {std::move(p)}; }
    static NodeOutput branch(QString outletLabel, Payload p) { return {Branch{std::move(outletLabel), std::move(p)}}; }
    static NodeOutput forEach(QList<Payload> items) { return {ForEach{std::move(items)}}; }
    static NodeOutput whileLoop(Payload seed, WhileCondition condition)
    {
        return {WhileLoop{std::move(seed), std::move(condition)}};
    }
    static NodeOutput routed(QMap<QString, Payload> outlets) { return {Routed{std::move(outlets)}}; }
    static NodeOutput forEachWithScalar(QList<Payload> items, QString scalarOutlet, Payload scalarPayload,
                                        QString loopOutlet)
    {
        return {ForEachWithScalar{std::move(items), std::move(scalarOutlet), std::move(scalarPayload),
                                  std::move(loopOutlet)}};
    }

    Kind kind() const { return Kind(value.index()); }
    // The case's data, or nullptr when the output is another case.
    template <typename T> const T* as() const { return std::get_if<T>(&value); }

    bool operator==(const NodeOutput&) const = default;
};

// The engine's record of a loop that an output asked for.
struct LoopSignal {
    enum class Kind { forEach, whileLoop, forEachWithScalar };

    struct ForEach {
        QList<Payload> items; // runs through "outlet_loop", finishes through "outlet_done"
        bool operator==(const ForEach&) const = default;
    };
    struct WhileLoop {
        Payload seed;
        WhileCondition condition;
        bool operator==(const WhileLoop&) const = default;
    };
    struct ForEachWithScalar {
        QList<Payload> items;
        QString loopOutlet; // port id
        bool operator==(const ForEachWithScalar&) const = default;
    };

    std::variant<ForEach, WhileLoop, ForEachWithScalar> value;

    static LoopSignal forEach(QList<Payload> items) { return {ForEach{std::move(items)}}; }
    static LoopSignal whileLoop(Payload seed, WhileCondition condition)
    {
        return {WhileLoop{std::move(seed), std::move(condition)}};
    }
    static LoopSignal forEachWithScalar(QList<Payload> items, QString loopOutlet)
    {
        return {ForEachWithScalar{std::move(items), std::move(loopOutlet)}};
    }

    Kind kind() const { return Kind(value.index()); }
    template <typename T> const T* as() const { return std::get_if<T>(&value); }

    bool operator==(const LoopSignal&) const = default;
};
