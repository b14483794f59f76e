#include "mcp/mcpaccessroutine.h"

#include "mcp/mcpserver.h"
#include "platform/preferences.h"

#include <QMetaObject>

MCPAccessRoutine::MCPAccessRoutine(Preferences& preferences, MCPServer& server,
                                   std::function<void(bool)> updateLoginItem, QObject* parent)
    : QObject(parent), m_preferences(preferences), m_server(server), m_updateLoginItem(std::move(updateLoginItem))
{
    // A change made on another thread reaches this object queued.
    connect(&m_preferences, &Preferences::changed, this, [this](const QString& key) {
        if (key == PreferenceKeys::mcpAgentRunsEnabled)
            queueRun();
    });
}

void MCPAccessRoutine::setAccess(bool enabled)
{
    m_preferences.setValue(PreferenceKeys::mcpAgentRunsEnabled, enabled);
}

void MCPAccessRoutine::applyNow()
{
    run();
}

void MCPAccessRoutine::queueRun()
{
    if (m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(this, &MCPAccessRoutine::run, Qt::QueuedConnection);
}

void MCPAccessRoutine::run()
{
    m_pending = false;
    const bool wanted = m_preferences.boolValue(PreferenceKeys::mcpAgentRunsEnabled, false);
    if (m_applied == wanted)
        return;
    if (wanted) {
        if (!m_server.isListening())
            m_server.start();
        m_updateLoginItem(m_preferences.boolValue(PreferenceKeys::mcpLoginItemEnabled, false));
    } else {
        m_server.stop();
        m_updateLoginItem(false);
    }
    m_applied = wanted;
    emit applied(wanted);
}
