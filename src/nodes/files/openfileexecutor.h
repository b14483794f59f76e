#pragma once

#include "engine/nodeexecutor.h"
#include "platform/desktopopener.h"

#include <memory>

// "action.open_file": opens an existing file or folder with the application
// the desktop associates with it, as a double click on a document would. A
// program's file (a launcher, an executable, a script) is refused, never run.
// Under the test flag nothing is opened.
class OpenFileExecutor final : public NodeExecutor {
public:
    OpenFileExecutor(std::shared_ptr<DesktopOpening> opener, bool runningTests)
        : m_opener(std::move(opener)), m_runningTests(runningTests) { }
    NodeOutput execute(const WorkflowNodeData& node, const Payload& input, ExecutionContext& context) override;

private:
    std::shared_ptr<DesktopOpening> m_opener;
    bool m_runningTests;
};
