#pragma once

#include "engine/nodeexecutor.h"
#include "platform/desktopopener.h"

#include <memory>

// "action.open_url": opens the configured address with the desktop's default
// application for its scheme. Only http, https and mailto pass unless the
// node allows other schemes. Under the test flag nothing is opened.
class OpenURLExecutor final : public NodeExecutor {
public:
    OpenURLExecutor(std::shared_ptr<DesktopOpening> opener, bool runningTests)
        : m_opener(std::move(opener)), m_runningTests(runningTests) { }
    NodeOutput execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context) override;

    // "http", "https" and "mailto".
    static bool isAllowedScheme(const QString& lowerCaseScheme);

private:
    std::shared_ptr<DesktopOpening> m_opener;
    bool m_runningTests;
};
