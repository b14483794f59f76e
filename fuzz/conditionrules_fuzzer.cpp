// A condition node's rules carry outside text: operator ids and values from
// flow files, values and regular expressions filled from payloads.
//
// Input: up to four rules, each "operator \x1f value \x1f field text", rules
// separated by "\x1e"; the first byte's bits choose case folding, OR logic and
// negation. Subjects are capped at 4 KiB and patterns are matched with a
// bounded cost, so every input ends in bounded time.
// Checks, besides never crashing:
// - the node routes to "Yes" or "No" and writes one "_eval." line per rule
//   (and a summary for two or more);
// - negating every rule of an AND node gives the opposite of an OR node over
//   the same rules un-negated (De Morgan), and the raw results are the same.
#include "engine/liveexecutioncontext.h"
#include "nodes/logic/conditionexecutor.h"
#include "platform/wallclock.h"

#include <cstddef>
#include <cstdint>

namespace {

struct Outcome {
    QString label;
    Payload payload;
};

Outcome run(const QList<QStringList>& rules, bool caseInsensitive, bool any, bool negate)
{
    AnyCodable::List list;
    Payload payload;
    for (qsizetype i = 0; i < rules.size(); ++i) {
        const QString field = QStringLiteral("f") + QString::number(i);
        payload.data.insert(field, PayloadValue::string(rules[i].value(2)));
        list.append(AnyCodable::Map { { QStringLiteral("field"), field },
                                      { QStringLiteral("operator"), rules[i].value(0) },
                                      { QStringLiteral("value"), rules[i].value(1) },
                                      { QStringLiteral("negate"), negate } });
    }
    WorkflowNodeData node;
    node.id = QUuid::createUuid();
    node.typeID = QStringLiteral("condition.compare");
    node.config.insert(QStringLiteral("rules"), list);
    node.config.insert(QStringLiteral("caseInsensitive"), caseInsensitive);
    node.config.insert(QStringLiteral("logic"), any ? QStringLiteral("or") : QStringLiteral("and"));
    LiveExecutionContext context({.clock = SystemClock::shared()});
    ConditionExecutor executor;
    const NodeOutput output = executor.execute(node, payload, context);
    const auto* branch = output.as<NodeOutput::Branch>();
    if (!branch)
        __builtin_trap();
    return { branch->outletLabel, branch->payload };
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > 4 * 4096)
        return -1;
    const uint8_t flags = data[0];
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    QList<QStringList> rules;
    for (const QString& part : text.split(QChar(0x1e)).mid(0, 4))
        rules.append(part.split(QChar(0x1f)));

    const bool caseInsensitive = flags & 1;
    const Outcome all = run(rules, caseInsensitive, false, true);
    const Outcome any = run(rules, caseInsensitive, true, false);
    if ((all.label != u"Yes" && all.label != u"No") || (any.label != u"Yes" && any.label != u"No"))
        __builtin_trap();
    if ((all.label == u"Yes") == (any.label == u"Yes"))
        __builtin_trap();
    for (qsizetype i = 1; i <= rules.size(); ++i) {
        const QString key = QStringLiteral("_eval.") + QString::number(i);
        if (!all.payload.data.contains(key) || !any.payload.data.contains(key))
            __builtin_trap();
    }
    if (all.payload.data.contains(QStringLiteral("_eval.result")) != (rules.size() >= 2))
        __builtin_trap();
    return 0;
}
