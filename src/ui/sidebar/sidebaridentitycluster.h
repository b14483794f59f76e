#pragma once

#include "ui/common/uiclock.h"

#include <QWidget>

class AmbientUpdateState;
class FNodeMark;
class QLabel;
class RunRegistry;

// The identity block at the top of both sidebar columns: the logo mark, the
// product name and the version. The mark pulses while any run is in progress
// anywhere in the application or, with none, while an update check runs.
class SidebarIdentityCluster final : public QWidget {
    Q_OBJECT
public:
    SidebarIdentityCluster(double iconHeight, RunRegistry& runs, AmbientUpdateState& updates,
                           UiClock clock, QWidget* parent = nullptr);

    // The application's version text, or "—" when it has none.
    static QString appVersion();
    // "v" and appVersion(), as the block shows it.
    QString versionText() const;
    FNodeMark* mark() const { return m_mark; }
    bool isPulsing() const;

private:
    void refresh();

    RunRegistry& m_runs;
    AmbientUpdateState& m_updates;
    FNodeMark* m_mark;
    QWidget* m_version;
};
