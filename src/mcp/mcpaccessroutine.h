#pragma once

#include <QObject>

#include <functional>
#include <optional>

class MCPServer;
class Preferences;

// Brings the MCP server and the login item in line with "mcpAgentRunsEnabled"
// after every change of the key, wherever it was made (the settings window,
// the tray). A change only queues a run: the routine never works inside the
// signal that announced it, so a switch that wrote the key has returned (and
// drawn its new state) before the server starts. A run reads the key as it
// then is and acts once per distinct value: flips made before it ran collapse
// into their last position, so the server always ends as the key says. A
// listening server is left as it is when access stays on.
//
// Lives on the main thread, the server's.
class MCPAccessRoutine final : public QObject {
    Q_OBJECT
public:
    MCPAccessRoutine(Preferences& preferences, MCPServer& server, std::function<void(bool)> updateLoginItem,
                     QObject* parent = nullptr);

    // Writes the key; the routine follows on a later turn of the event loop.
    void setAccess(bool enabled);
    // Runs now (start-up): starts the server when access is on.
    void applyNow();

    // The value the routine last brought the server to; none before its first
    // run.
    std::optional<bool> appliedValue() const { return m_applied; }
    // A change of the key waits for its run.
    bool isPending() const { return m_pending; }

signals:
    // After each run that acted, with the value it applied.
    void applied(bool enabled);

private:
    void queueRun();
    void run();

    Preferences& m_preferences;
    MCPServer& m_server;
    std::function<void(bool)> m_updateLoginItem;
    std::optional<bool> m_applied;
    bool m_pending = false;
};
