#pragma once

#include "engine/nodeexecutor.h"

#include <QHash>
#include <QString>

#include <optional>

// "action.script": runs the script text under the configured interpreter as
// `shell -c script`, with every payload entry in the environment as
// PAYLOAD_<key>, and turns standard output into `output` (JSON when it is
// JSON). The script text is never template-filled, so payload text can only
// reach the script as the value of a variable. Stopping the run stops the
// script and everything it started.
class ScriptExecutor final : public NodeExecutor {
public:
    NodeOutput execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context) override;

    // The PAYLOAD_ variables for a payload. A key holding "=" or NUL, or a
    // value holding NUL, sets no variable: nothing in the payload can name or
    // cut short another variable. A null entry sets none either.
    static QHash<QString, QString> payloadVariables(const Payload& input);
    // The text one entry's variable holds, or none.
    static std::optional<QString> variableText(const Payload& input, const QString& key);
};
