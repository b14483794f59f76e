#pragma once

#include "triggers/webhookserver.h"
#include "ui/settings/settingsservices.h"

#include <QUuid>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class SettingsGroup;
class SettingsHero;
class ToggleSwitch;

// The Webhooks section: the server switch, its port and who may connect. While
// shown it asks the webhook server every 2 s which registered endpoints the
// local network would refuse, and warns about them when "Local Network" is
// chosen. Only the three preferences are written; triggers that start later
// take them up.
class WebhooksPane : public QWidget {
    Q_OBJECT
public:
    static constexpr double refreshInterval = 2.0;

    struct Header {
        QString title;
        QString trailing;
        QString subtitle;
        bool active = false;
        bool operator==(const Header&) const = default;
    };
    // The header for the stored switch, port (the one triggers will use) and
    // binding.
    static Header header(bool enabled, quint16 port, const QString& binding);
    static QString eligibilityText(const WebhookServer::LANEligibility& eligibility);
    static QString ineligiblePathsSummary(const QStringList& paths);
    // The port typed in the field: an integer of the locale (no grouping)
    // from 1 to 65535, or none.
    static std::optional<quint16> parsePort(const QString& text);

    explicit WebhooksPane(const SettingsServices& services, QWidget* parent = nullptr);
    ~WebhooksPane() override;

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
    WebhookServer::LANEligibility eligibility() const { return m_last; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void refreshLook();

    SettingsServices m_services;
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
    WebhookServer::LANEligibility m_last;
    const QUuid m_pollID = QUuid::createUuid();
    bool m_polling = false;
};
