#pragma once

#include "ui/common/sharedflowlist.h"
#include "ui/settings/exposedflowsview.h"
#include "ui/settings/paneheader.h"
#include "ui/settings/settingsservices.h"

#include <QHash>
#include <QObject>
#include <QUuid>

#include <memory>
#include <optional>
#include <utility>

class WorkflowStore;

// The AI Agents section's state and work, without widgets: the access and
// background switches (their preferences, followed wherever they change), the
// server's header, the credential files' connection, the desktop assistant's
// one-click set-up, the exposure list (a keyed model) and its writes through
// the flow store's one ordered writer, and the token's rotation.
//
// What lives only while the pane is on screen (the connection, the one-click
// line, the messages, the list) starts over at each appear().
class AIAgentsPresenter : public QObject {
    Q_OBJECT
public:
    using FlowRow = ExposedFlowRow;

    using Header = PaneHeader;
    enum class ServerState { Off, Starting, Listening, NotListening };
    // What the one-click block of the desktop assistant shows.
    struct ClaudeBlock {
        bool installed = false;
        bool connected = false;
        bool operator==(const ClaudeBlock&) const = default;
    };
    // A failed one-click set-up, for the alert.
    struct ConnectFailure {
        QString message;
    };

    static QString maskedToken(const QString& token);
    static QList<FlowRow> sortedByName(QList<FlowRow> rows);
    static Header header(ServerState state, quint16 port, const QString& error);
    static inline const QString notJSONMessage = QStringLiteral(
        "Your Claude Desktop config file couldn't be read as valid JSON, so it was left untouched. Copy the config "
        "and add it by hand.");

    explicit AIAgentsPresenter(const SettingsServices& services, QObject* parent = nullptr);
    ~AIAgentsPresenter() override;

    bool accessEnabled() const { return m_access; }
    bool loginItemEnabled() const { return m_loginItem; }
    ServerState serverState() const;
    Header currentHeader() const;
    std::optional<std::pair<QString, quint16>> connection() const { return m_connection; }
    ClaudeBlock claude() const { return m_claude; }
    ExposedFlowsModel& flows() const { return *m_flows; }
    bool isLoading() const { return m_loading; }
    QString exposureMessage() const { return m_exposureMessage; }
    QString tokenMessage() const { return m_tokenMessage; }

    // --- the user's intents ---
    // What runs each time the pane comes on screen.
    void appear();
    void setAccess(bool enabled);
    void setLoginItemEnabled(bool enabled);
    void setExposure(const QUuid& id, bool exposed);
    void rotateToken();
    void connectClaudeDesktop();
    void refreshConnection();
    // The copy buttons: the snippet texts (0 Claude Code, 1 JSON, 2 Codex),
    // the token (as a secret), the configuration offered after a failure.
    void copySnippet(int kind);
    void copyToken();
    void copyConfig();

signals:
    void accessEnabledChanged(bool enabled);
    void loginItemEnabledChanged(bool enabled);
    void headerChanged();
    void connectionChanged();
    void claudeChanged();
    void connectFailed(const ConnectFailure& failure);
    void exposureMessageChanged(const QString& message);
    void tokenMessageChanged(const QString& message);
    // The exposure list is loaded (after each appear()).
    void flowsLoaded();
    // An exposure write finished (stored or put back).
    void exposureSettled(const QUuid& id);

private:
    void loadFlows();
    void takeFlows(const SharedFlowList::Flows& flows);
    void setConnection(std::optional<std::pair<QString, quint16>> connection);
    void setClaude(ClaudeBlock block);
    void setExposureMessage(const QString& message);
    void setTokenMessage(const QString& message);
    void copy(const QString& text, bool secret = false);

    SettingsServices m_services;
    // The pane's own store, shared with its jobs.
    std::shared_ptr<WorkflowStore> m_store;
    ExposedFlowsModel* m_flows;
    bool m_access;
    bool m_loginItem;
    std::optional<std::pair<QString, quint16>> m_connection;
    ClaudeBlock m_claude;
    QString m_exposureMessage;
    QString m_tokenMessage;
    // From the start: the flows load when the pane comes on screen.
    bool m_loading = true;
    quint64 m_loadGeneration = 0;
    // The switches flipped since the pane came on screen, as last stored or
    // put back.
    QHash<QUuid, bool> m_flipped;
};
