#pragma once

#include "triggers/webhookserver.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QLineEdit;
class SettingsGroup;
class SettingsHero;
class ToggleSwitch;
class WebhooksPresenter;

// The Webhooks section: the server switch, its port and who may connect,
// with the count of endpoints the local network would accept and a warning
// about the others when "Local Network" is chosen. It shows what its
// presenter announces and forwards the user's changes to it; while on screen
// its presenter polls the webhook server.
class WebhooksPane : public QWidget {
    Q_OBJECT
public:
    explicit WebhooksPane(WebhooksPresenter& presenter, QWidget* parent = nullptr);

    SettingsHero* hero() const { return m_hero; }
    ToggleSwitch* serverSwitch() const { return m_switch; }
    QLineEdit* portField() const { return m_port; }
    QLabel* portNote() const { return m_portNote; }
    QComboBox* bindingPicker() const { return m_binding; }
    QLabel* eligibilityValue() const { return m_eligibility; }
    QWidget* eligibilityRow() const { return m_eligibilityRow; }
    QWidget* lanWarning() const { return m_warning; }
    QLabel* lanWarningPaths() const { return m_warningPaths; }
    SettingsGroup* serverGroup() const { return m_serverGroup; }
    WebhookServer::LANEligibility eligibility() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refreshLook();

    WebhooksPresenter& m_presenter;
    SettingsHero* m_hero;
    ToggleSwitch* m_switch;
    QLineEdit* m_port;
    QLabel* m_portNote;
    QComboBox* m_binding;
    QWidget* m_eligibilityRow;
    QLabel* m_eligibility;
    QWidget* m_warning;
    QLabel* m_warningPaths;
    SettingsGroup* m_serverGroup;
};
