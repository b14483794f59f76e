#pragma once

#include "model/workflownode.h"
#include "platform/optionalservice.h"
#include "platform/required.h"
#include "ui/special-editors/webhookusage.h"

#include <QUuid>
#include <QWidget>

#include <functional>

class ClipboardWriter;
class CopyToastManager;
class ElidedText;
class Preferences;
class QLabel;
class QToolButton;
class TimeoutScheduling;
class ToneLabel;
class WebhookServer;

// The body of a webhook trigger's "How to Use" section: the address the
// server takes the node's requests at, a ready-made request command, a copy
// button for each (the check mark stays 1.5 s) and a hint on reading the body.
// The secret is masked on screen; Copy puts the real command on the
// clipboard marked as a secret, so clipboard managers keep no copy of it.
// With authentication on and no secret it says that every request is
// refused instead of offering a command the server would turn away; while
// the server cannot listen (its port is taken by another program) it says so
// under the command, for as long as that lasts.
// It only reads: the node, the webhook preferences, the interface list and
// the server's state, each time it refreshes and copies.
class WebhookUsageContent final : public QWidget {
    Q_OBJECT
public:
    struct Services {
        Required<ClipboardWriter> clipboard;
        Required<CopyToastManager> toasts;
        Required<TimeoutScheduling> scheduler;  // the copy marks' reset
        Required<const Preferences> preferences;
        // The network interfaces the "lan" binding's address is read from
        // (the system's in the application, a test's own list).
        RequiredCall<QList<WebhookUsage::Interface>()> interfaces;
        // Optional by design: without the server nothing is said of its
        // listener (a panel shown outside the application).
        OptionalService<const WebhookServer> listener = {};
    };
    static constexpr double copiedSeconds = 1.5;

    WebhookUsageContent(WorkflowNodePtr node, Services services, QWidget* parent = nullptr);
    ~WebhookUsageContent() override;

    // Shows the current address and command (after a change of the node or
    // the preferences).
    void refresh();

    QString webhookURL() const;
    // The command as shown (masked) and as copied.
    QString shownCommand() const;
    QString copiedCommand() const;
    void copyURL();
    void copyCurl();
    bool copiedURL() const { return m_copiedURL; }
    bool copiedCurl() const { return m_copiedCurl; }
    QToolButton* urlCopyButton() const { return m_urlCopy; }
    QToolButton* curlCopyButton() const { return m_curlCopy; }
    ElidedText* urlText() const { return m_url; }
    ToneLabel* commandLabel() const { return m_command; }
    QLabel* refusalLabel() const { return m_refusal; }
    // Why the server cannot take the request now; hidden while it can.
    QLabel* listenerLabel() const { return m_listener; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void showMarks();
    void showHintColour();
    void scheduleReset(bool WebhookUsageContent::*flag);

    WorkflowNodePtr m_node;
    Services m_services;
    bool m_copiedURL = false;
    bool m_copiedCurl = false;
    QList<QUuid> m_resets;  // each copy's own reset, cancelled with the panel
    ElidedText* m_url = nullptr;
    QToolButton* m_urlCopy = nullptr;
    QToolButton* m_curlCopy = nullptr;
    ToneLabel* m_command = nullptr;
    QWidget* m_commandBox = nullptr;
    QLabel* m_refusal = nullptr;
    QLabel* m_listener = nullptr;
    QLabel* m_hint = nullptr;
    bool m_restyling = false;
};
