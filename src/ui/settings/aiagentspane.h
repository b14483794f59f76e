#pragma once

#include "ui/settings/aiagentspresenter.h"

#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class SettingsGroup;
class SettingsHero;
class ToggleSwitch;

// The AI Agents section: the loopback MCP server's switch and state, the
// login item, the texts and one-click set-up for outside assistants, the flows
// they may run, and the access token. It renders what its presenter
// announces and hands the user's input to it; the header reports the server
// itself, the token panel the credential files the shim reads.
class AIAgentsPane : public QWidget {
    Q_OBJECT
public:
    using FlowRow = AIAgentsPresenter::FlowRow;
    using Header = AIAgentsPresenter::Header;
    using ServerState = AIAgentsPresenter::ServerState;

    static QString maskedToken(const QString& token) { return AIAgentsPresenter::maskedToken(token); }
    static QList<FlowRow> sortedByName(QList<FlowRow> rows) { return AIAgentsPresenter::sortedByName(std::move(rows)); }
    static Header header(ServerState state, quint16 port, const QString& error)
    {
        return AIAgentsPresenter::header(state, port, error);
    }
    static inline const QString& notJSONMessage = AIAgentsPresenter::notJSONMessage;

    explicit AIAgentsPane(AIAgentsPresenter& presenter, QWidget* parent = nullptr);
    ~AIAgentsPane() override;

    AIAgentsPresenter& presenter() const { return m_presenter; }
    ServerState serverState() const { return m_presenter.serverState(); }
    SettingsHero* hero() const { return m_hero; }
    ToggleSwitch* accessSwitch() const { return m_access; }
    ToggleSwitch* backgroundSwitch() const { return m_background; }
    QList<SettingsGroup*> dependentGroups() const { return m_dependent; }
    QList<FlowRow> rows() const { return m_presenter.flows().rows(); }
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
    std::optional<std::pair<QString, quint16>> connection() const { return m_presenter.connection(); }
    bool isLoading() const { return m_presenter.isLoading(); }

signals:
    // The exposure list is on screen (after each load).
    void flowsLoaded();
    // An exposure write finished (stored or put back).
    void exposureSettled(const QUuid& id);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void renderHeader();
    void renderEnabled();
    void renderToken();
    void renderClaude();
    void renderFlows();
    void showConnectAlert(const QString& message);

    AIAgentsPresenter& m_presenter;
    SettingsHero* m_hero;
    ToggleSwitch* m_access;
    ToggleSwitch* m_background;
    QList<SettingsGroup*> m_dependent;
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
};
