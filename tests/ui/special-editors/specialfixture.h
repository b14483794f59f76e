#pragma once

// The special editors over the editor model's real parts (see ModelFixture):
// the nodes they edit live in a real open flow, and every write goes through
// the flow's model. Fakes only for the clipboard and the toast's timer.

#include "platform/backgroundqueue.h"
#include "ui/common/clipboardwriter.h"
#include "ui/common/copytoastmanager.h"
#include "ui/editor/modelfixture.h"
#include "ui/inspector-kit/foldingbody.h"

class FakeClipboard final : public ClipboardWriter {
public:
    void writeText(const QString& value) override
    {
        text = value;
        secret = false;
    }
    void writeSecretText(const QString& value) override
    {
        text = value;
        secret = true;
    }
    QString readText() const override { return text; }
    QString text = QStringLiteral("before");
    bool secret = false;
};

struct SpecialFixture : ModelFixture {
    SpecialFixture()
    {
        for (const char* id : {"action.rename_file", "action.run_ferrowisp", "action.zip", "action.unzip"})
            defineEditorType(types, id, NodeCategory::Action, 1, 1, id);
        for (const char* id : {"trigger.webhook", "trigger.clipboard", "trigger.app_event", "trigger.file_changed",
                               "trigger.directory_changed", "trigger.photo_added"})
            defineEditorType(types, id, NodeCategory::Trigger, 0, 1, id);
    }

    // A node of the open flow, added before the model opens it.
    WorkflowNodePtr node(const QString& name, const QString& typeID, const AnyCodable::Map& config = {})
    {
        kit.add(name, typeID, config);
        if (!model)
            open();
        return kit.node(name);
    }

    // Counts the writes into one node's configuration.
    int writesTo(const WorkflowNodePtr& target, const std::function<void()>& action)
    {
        int writes = 0;
        const auto connection = QObject::connect(target.get(), &WorkflowNode::configChanged, [&] { ++writes; });
        action();
        QObject::disconnect(connection);
        return writes;
    }

    FakeClipboard clipboard;
    // The app test's read pool: the running applications are listed there.
    BackgroundQueue reads{QStringLiteral("special-reads"), 2};
    ManualTimeoutScheduler toastScheduler;
    CopyToastManager toasts{UiClock{[] { return 0.0; }, &toastScheduler}};
    // The folding parts' frames: they move only when a test advances them.
    ManualTimeoutScheduler foldFrames;
    FoldMotion foldMotion{UiClock{[this] { return foldFrames.now(); }, &foldFrames}};
};
