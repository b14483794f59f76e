#pragma once

#include "ui/common/appearance.h"
#include "ui/settings/settingsservices.h"

#include <QDateTime>
#include <QObject>

#include <optional>

// The General section's state, without widgets: the windows' theme and the
// application icon (each stored and applied by the controller that owns it),
// whether updates are checked by themselves, and the header's line about
// update checks. A change made anywhere is announced.
class GeneralPresenter : public QObject {
    Q_OBJECT
public:
    // "Ferrowisps v1.2.3", or "Ferrowisps v—" without a version.
    static QString titleText(const QString& version);
    // "Auto-updates off", "Auto-updates on", or "Auto-updates on · last
    // checked 2 hours ago".
    static QString updateStatusText(bool automaticallyChecks, const std::optional<QDateTime>& lastChecked,
                                    const QDateTime& now);

    explicit GeneralPresenter(const SettingsServices& services, QObject* parent = nullptr);

    Appearance appearance() const;
    IconAppearance iconAppearance() const;
    bool automaticallyChecks() const;
    QString updateStatus() const;

    // --- the user's intents ---
    void setAppearance(Appearance value);
    void setIconAppearance(IconAppearance value);
    void setAutomaticallyChecks(bool on);
    void openReleaseNotes();

signals:
    void appearanceChanged(Appearance value);
    void iconAppearanceChanged(IconAppearance value);
    void automaticallyChecksChanged(bool on);
    void updateStatusChanged(const QString& status);

private:
    SettingsServices m_services;
};
