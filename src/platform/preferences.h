#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariant>

#include <memory>

class QSettings;

// The application's preferences: one store over appUserDefaults() that tells
// its observers when a key changes. Every component reads and writes its
// settings here (never a QSettings of its own), so a switch flipped in the
// settings window reaches the trigger coordinator, the servers and the menu bar
// at once.
//
// Reads and writes are safe from any thread. `changed` is emitted on the
// thread that made the change; receivers on other threads get it queued.
class Preferences final : public QObject {
    Q_OBJECT
public:
    // The application's store, made on first use and moved to the main thread.
    static Preferences& shared();

    // A store over an explicit settings object (tests, tools).
    explicit Preferences(std::unique_ptr<QSettings> settings, QObject* parent = nullptr);
    ~Preferences() override;

    QVariant value(const QString& key, const QVariant& fallback = {}) const;
    bool boolValue(const QString& key, bool fallback = false) const;
    QString stringValue(const QString& key, const QString& fallback = {}) const;
    bool contains(const QString& key) const;

    // Writes and announces `key`; writing the value already stored announces
    // nothing.
    void setValue(const QString& key, const QVariant& value);
    void remove(const QString& key);

    // Writes pending changes to disk now (they are written lazily otherwise).
    void sync();

signals:
    void changed(const QString& key);

private:
    mutable QMutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
};

namespace PreferenceKeys {
inline const QString allTriggersDisabled = QStringLiteral("allTriggersDisabled");
inline const QString webhookEnabled = QStringLiteral("webhookEnabled");
inline const QString mcpAgentRunsEnabled = QStringLiteral("mcpAgentRunsEnabled");
// The user wants the login item while agent access is on.
inline const QString mcpLoginItemEnabled = QStringLiteral("mcpLoginItemEnabled");
inline const QString webhookPort = QStringLiteral("webhookPort");
inline const QString webhookBinding = QStringLiteral("webhookBinding");
// Set by the agent node's consent dialog: agents may run scripts.
inline const QString agentRunScriptAcknowledged = QStringLiteral("agentRunScriptAcknowledged");
// The user has seen the guided tour.
inline const QString onboardingSeen = QStringLiteral("ferrowisps.onboardingSeen");
// The windows' appearance and the application icon, by their raw values.
inline const QString appAppearance = QStringLiteral("appAppearance");
inline const QString appIconAppearance = QStringLiteral("appIconAppearance");
// "Automatically check for updates" (on when missing or not a Boolean).
inline const QString automaticallyChecksForUpdates = QStringLiteral("automaticallyChecksForUpdates");
// The update feed's address; empty or missing: no checks.
inline const QString updateFeedURL = QStringLiteral("updateFeedURL");
inline const QString productWebsiteURL = QStringLiteral("productWebsiteURL");
inline const QString communityInviteURL = QStringLiteral("communityInviteURL");
inline const QString docsServerPort = QStringLiteral("docsServerPort");
// The AI flow builder's chat on the canvas (on when missing).
inline const QString experimentalAIFlowBuilder = QStringLiteral("experimental.aiFlowBuilder");
// The AI provider list as older versions kept it here; moved to the
// secret service on first load and then removed.
inline const QString legacyAIProviders = QStringLiteral("ai_providers");
// Set for good when the user dismisses the builder's notice about small models.
inline const QString flowBuilderSmallModelNoteDismissed = QStringLiteral("flowBuilder_smallModelNoteDismissed");
// The tray popover's sections flipped from their default open or closed
// state: ids joined by "\n", sorted.
inline const QString menuBarToggledSections = QStringLiteral("menuBarToggledSections");
}  // namespace PreferenceKeys
