#pragma once

#include "ui/settings/exposedflowsview.h"
#include "ui/settings/settingsservices.h"

#include <QList>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
#include <QMessageBox>
class QPushButton;
class QVBoxLayout;
class SettingsGroup;
class SettingsHero;
class ToggleSwitch;
class WorkflowStore;

// The AI Agents section: the loopback MCP server's switch and state, the
// login item, the texts and one-click set-up for outside assistants, the flows
// they may run, and the access token. The header reports the server itself;
// the token panel reports the credential files the shim reads.
class AIAgentsPane : public QWidget {
    Q_OBJECT
public:
    using FlowRow = ExposedFlowRow;

    struct Header {
        QString title;
        QString trailing;
        QString subtitle;
        bool active = false;
        bool operator==(const Header&) const = default;
    };
    enum class ServerState { Off, Starting, Listening, NotListening };

    // The token as the panel shows it: one bullet per character up to 8,
    // else the first 4, "…" and the last 4 (user-perceived characters).
    static QString maskedToken(const QString& token);
    // By name, case-insensitive and numeric, in the user's locale; equal
    // names keep their order.
    static QList<FlowRow> sortedByName(QList<FlowRow> rows);
    static Header header(ServerState state, quint16 port, const QString& error);
    static inline const QString notJSONMessage = QStringLiteral(
        "Your Claude Desktop config file couldn't be read as valid JSON, so it was left untouched. Copy the config "
        "and add it by hand.");

    explicit AIAgentsPane(const SettingsServices& services, QWidget* parent = nullptr);
    ~AIAgentsPane() override;

    ServerState serverState() const;
    SettingsHero* hero() const { return m_hero; }
    ToggleSwitch* accessSwitch() const { return m_access; }
    ToggleSwitch* backgroundSwitch() const { return m_background; }
    QList<SettingsGroup*> dependentGroups() const { return m_dependent; }
    QList<FlowRow> rows() const { return m_model->rows(); }
    ExposedFlowsView* exposureList() const { return m_list; }
    QLabel* exposureMessage() const { return m_exposureMessage; }
    QLabel* emptyListText() const { return m_emptyText; }
    QLabel* tokenText() const { return m_tokenText; }
    QLabel* portText() const { return m_portText; }
    QLabel* tokenMessage() const { return m_tokenMessage; }
    QLabel* disabledTokenText() const { return m_noToken; }
    QPushButton* copyTokenButton() const { return m_copyToken; }
    QPushButton* rotateButton() const { return m_rotate; }
    QPushButton* connectButton() const { return m_connect; }
    QLabel* claudeLine() const { return m_claudeLine; }
    QMessageBox* connectAlert() const { return m_alert; }
    QList<QPushButton*> snippetButtons() const { return m_snippetButtons; }
    std::optional<std::pair<QString, quint16>> connection() const { return m_connection; }
    bool isLoading() const { return m_loading; }

    void refreshConnection();
    void rotateToken();
    void connectClaudeDesktop();
    void setExposure(const QUuid& id, bool exposed);

signals:
    // The exposure list is on screen (after each load).
    void flowsLoaded();
    // An exposure write finished (stored or put back).
    void exposureSettled(const QUuid& id);

private:
    void loadFlows();
    void refreshHeader();
    void refreshEnabled();
    void refreshToken();
    void refreshClaude();
    void copy(const QString& text, bool secret = false);

    SettingsServices m_services;
    // The pane's own store, shared with its workers so a late one finds it.
    std::shared_ptr<WorkflowStore> m_store;
    SettingsHero* m_hero;
    ToggleSwitch* m_access;
    ToggleSwitch* m_background;
    QList<SettingsGroup*> m_dependent;
    ExposedFlowsModel* m_model;
    ExposedFlowsView* m_list;
    QLabel* m_emptyText;
    QLabel* m_exposureMessage;
    QLabel* m_portText;
    QLabel* m_tokenText;
    QLabel* m_tokenMessage;
    QLabel* m_noToken;
    QWidget* m_tokenRows;
    QPushButton* m_copyToken;
    QPushButton* m_rotate;
    QPushButton* m_connect;
    QLabel* m_notFound;
    QLabel* m_claudeLine;
    QPointer<QMessageBox> m_alert;
    QList<QPushButton*> m_snippetButtons;
    std::optional<std::pair<QString, quint16>> m_connection;
    bool m_claudeInstalled = false;
    bool m_claudeConnected = false;
    bool m_loading = false;
};
