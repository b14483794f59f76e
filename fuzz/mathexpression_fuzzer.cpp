// Math expressions are filled from payload values (files, web replies, model
// output) before they are evaluated, so the evaluator reads outside text.
//
// Input: payload JSON, a zero byte, then the expression (without a zero byte
// the whole input is the expression over an empty payload). Inputs are capped
// at 64 KiB, so each runs in bounded time (tokenizing and parsing are linear).
// Checks, besides never crashing or overflowing the stack:
// - the math node either stores a number or fails with scriptFailed(1, …);
// - an expression that evaluates gives the same value inside parentheses
//   (unless that one extra level passes the nesting limit), and its negation
//   is the negated value;
// - the evaluator's verdict agrees with the tokenizer's.
#include "engine/executionerror.h"
#include "engine/liveexecutioncontext.h"
#include "nodes/logic/arithmeticevaluator.h"
#include "nodes/logic/mathexecutor.h"
#include "platform/wallclock.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

bool sameNumber(double a, double b)
{
    return (std::isnan(a) && std::isnan(b)) || a == b;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 64 * 1024)
        return -1;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype split = bytes.indexOf('\0');
    const QString expression = QString::fromUtf8(split < 0 ? bytes : bytes.mid(split + 1));
    Payload payload;
    if (split >= 0) {
        const PayloadValue parsed = PayloadValue::parsingJSON(QString::fromUtf8(bytes.left(split)));
        if (parsed.type() == PayloadValue::Type::Json)
            payload = Payload(parsed.jsonData());
    }

    const auto tokens = ArithmeticEvaluator::tokenize(expression);
    const auto value = ArithmeticEvaluator::evaluate(expression);
    if (value && !tokens)
        __builtin_trap();
    if (!tokens && value.error() != tokens.error())
        __builtin_trap();
    if (value) {
        const auto wrapped = ArithmeticEvaluator::evaluate(u'(' + expression + u')');
        if (wrapped ? !sameNumber(*wrapped, *value)
                    : wrapped.error().message != QLatin1String("expression nested too deeply"))
            __builtin_trap();
        const auto negated = ArithmeticEvaluator::evaluate(QStringLiteral("-(") + expression + u')');
        if (negated && !sameNumber(*negated, -*value))
            __builtin_trap();
    }

    WorkflowNodeData node;
    node.id = QUuid::createUuid();
    node.typeID = QStringLiteral("transformer.math");
    node.config.insert(QStringLiteral("expression"), expression);
    node.config.insert(QStringLiteral("precision"), double(size % 5) - 1);
    LiveExecutionContext context({.clock = SystemClock::shared()});
    MathExecutor executor;
    try {
        const NodeOutput output = executor.execute(node, payload, context);
        const Payload* result = output.as<Payload>();
        if (!result || result->data.value(QStringLiteral("result")).type() != PayloadValue::Type::Number)
            __builtin_trap();
    } catch (const ExecutionError& error) {
        if (error.errorCase() != ExecutionError::Case::ScriptFailed || error.exitCode() != 1)
            __builtin_trap();
    }
    return 0;
}
