#pragma once

#include "engine/nodeexecutor.h"

#include <QString>

#include <memory>

class HttpClient;

// "action.api_request": one HTTP request built from the node's configuration
// with placeholders filled from the payload, the chosen authentication added,
// a dropped connection retried twice (after 0.5 s and 1 s on the run's clock).
// The reply becomes `response`/`responseBody` (JSON when it is JSON),
// `status`/`statusCode` and `responseHeaders`; a status of 400 or more fails
// the node with the body. Only http and https are spoken, placeholder values
// in the query are percent-encoded, and credentials never follow a redirect
// to another host.
class APIRequestExecutor final : public NodeExecutor {
public:
    explicit APIRequestExecutor(std::shared_ptr<HttpClient> client);

    NodeOutput execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context) override;

    // The URL template filled from the payload: text before the first "?"
    // as placeholders fill it, placeholder values after it percent-encoded.
    static QString fillURL(const QString& urlTemplate, const Payload& input);

private:
    std::shared_ptr<HttpClient> m_client;
};
