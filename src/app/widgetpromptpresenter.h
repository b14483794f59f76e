#pragma once

#include "nodes/system/userinputexecutor.h"

// Dialogs of the running Qt Widgets application, shown on the main thread,
// on the active window of the application when there is one. Without a
// graphical application nothing is shown and the answer is nothing.
class WidgetPromptPresenter final : public UserPromptPresenting {
public:
    bool canPresent() const override;
    std::optional<QString> ask(const PromptRequest& request, std::stop_token stop) override;
};
