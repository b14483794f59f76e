#pragma once

#include <QObject>
#include <QString>

#include <expected>

class Preferences;

namespace OnboardingNotifications {
inline const QString replayRequested = QStringLiteral("ferrowisps.onboardingReplayRequested");
inline const QString coachShowMeHowRequested = QStringLiteral("ferrowisps.coachShowMeHowRequested");
inline const QString coachStateChanged = QStringLiteral("ferrowisps.coachStateChanged");
// The user-info key of "Show me how": the tour step it was asked on.
inline const QString coachStepKey = QStringLiteral("step");
}  // namespace OnboardingNotifications

// The guided tour's first-run state: whether the user has seen the tour
// (kept in the preferences, and followed when another part of the
// application changes it there) and whether a replay was asked for (this run
// only); and the sample file the tour's first flow watches. Main thread.
class OnboardingManager : public QObject {
    Q_OBJECT
public:
    explicit OnboardingManager(Preferences& preferences, QObject* parent = nullptr);

    bool hasSeenOnboarding() const { return m_hasSeenOnboarding; }
    // Stored (and written to disk) at once; announced only on a change.
    void setHasSeenOnboarding(bool seen);
    bool replayRequested() const { return m_replayRequested; }
    void setReplayRequested(bool requested);

    // Writes "welcome.txt" into <data folder>/Onboarding/Watch (made when
    // missing) atomically and gives its path, or the reason it failed.
    [[nodiscard]] std::expected<QString, QString> writeWelcomeFile() const;
    static QString welcomeFolder();
    static QString welcomeFilePath();

signals:
    void hasSeenOnboardingChanged(bool seen);
    void replayRequestedChanged(bool requested);

private:
    void adoptSeen(bool seen);

    Preferences& m_preferences;
    bool m_hasSeenOnboarding;
    bool m_replayRequested = false;
};
