#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

class TriggerCoordinator;
class WebhookServer;
class FileWatchHub;
class WorkflowViewModel;

// Shows on the open flow that its webhooks wait for a listener (their port is
// taken by another program, say): each waiting node's error and the editor's
// message "[Webhook] Port 9274 is taken by another program: this webhook
// receives requests once it is free". The server's state is a state, not an
// event: it is read when the editor opens and again whenever the server, the
// coordinator (the flow switched on or off) or the flow's nodes change, and
// what this shows goes once the server listens or the flow is switched off.
// A file or folder watcher that cannot watch (its folder missing, no watch
// left) is shown the same way, from the file watch hub's state, and goes
// once it watches again.
// A message or node error set by anyone else (a run) is left alone, and so is
// a message the user has dismissed while nothing changed.
//
// Main thread only.
class WebhookWaitNotice final : public QObject {
    Q_OBJECT
public:
    WebhookWaitNotice(WorkflowViewModel& model, TriggerCoordinator& coordinator, const WebhookServer& webhooks,
                      const FileWatchHub& fileWatches, QObject* parent = nullptr);
    // Takes the node errors it set back: the flow outlives the screen.
    ~WebhookWaitNotice() override;

    // Reads the server's state and shows or clears accordingly.
    void refresh();

private:
    void clearNodeErrors(const QHash<QUuid, QString>& keep);

    WorkflowViewModel& m_model;
    TriggerCoordinator& m_coordinator;
    const WebhookServer& m_webhooks;
    const FileWatchHub& m_fileWatches;
    // What is shown from here: the message, and each node's error text.
    std::optional<QString> m_shownMessage;
    QHash<QUuid, QString> m_shownNodeErrors;
};
