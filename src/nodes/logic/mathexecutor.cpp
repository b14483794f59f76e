#include "nodes/logic/mathexecutor.h"

#include "engine/executionerror.h"
#include "model/templateresolver.h"
#include "nodes/logic/arithmeticevaluator.h"
#include "model/nodeconfig.h"

#include <cmath>

double MathExecutor::rounded(double value, double places)
{
    if (!(places >= 0))
        return value;
    const double scale = std::pow(10.0, places);
    const double scaled = value * scale;
    // Once the scaled value has no fraction left a double can hold (2^52 and
    // up), rounding changes nothing; scaling back would only add error, and a
    // scale that overflows (a precision of 400) would make every result NaN.
    if (!std::isfinite(scaled) || std::abs(scaled) >= 0x1p52)
        return value;
    return std::round(scaled) / scale;
}

NodeOutput MathExecutor::execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext&)
{
    const QString expression = resolveTemplate(nodeconfig::text(node.config, QStringLiteral("expression"), QString()), input);
    const QString outputKey = nodeconfig::text(node.config, QStringLiteral("outputKey"), QStringLiteral("result"));
    const std::optional<double> precision = nodeconfig::number(node.config, QStringLiteral("precision"));

    const std::expected<double, ArithmeticEvaluator::ArithmeticError> value = ArithmeticEvaluator::evaluate(expression);
    if (!value) {
        throw ExecutionError::scriptFailed(
            1, QStringLiteral("Math expression is not valid arithmetic: '") + expression
                + QStringLiteral("'. The Math node only accepts numbers and + - * / % ( ) \u2014 check that the "
                                 "upstream values feeding it are numeric."));
    }
    return NodeOutput::payload(
        Payload({ { outputKey, PayloadValue::number(precision ? rounded(*value, *precision) : *value) } }));
}
