#pragma once

#include <QAbstractButton>

#include <functional>
#include <memory>

class AmbientUpdateState;
class UpdateAvailabilityChecker;

// The small capsule in the library's toolbar: the running version (pressing
// it checks for updates), or the newer version found (pressing it installs
// through `onInstall`, which opens the release's page). Disabled while a check
// runs. Each pill has its own checker, never started on a timer; all pills
// share one state.
class UpdatePill : public QAbstractButton {
    Q_OBJECT
public:
    UpdatePill(AmbientUpdateState& state, std::unique_ptr<UpdateAvailabilityChecker> checker,
               QString appVersion, std::function<void()> onInstall, QWidget* parent = nullptr);
    ~UpdatePill() override;

    static QColor accentColor();
    bool showsAvailable() const;
    QString text() const;

    void performAction();
    // Each time the pill is shown: refresh the state unless a check runs.
    void checkOnAppear();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    AmbientUpdateState& m_state;
    std::unique_ptr<UpdateAvailabilityChecker> m_checker;
    QString m_appVersion;
    std::function<void()> m_onInstall;
};
