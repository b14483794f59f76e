#pragma once

#include <QDateTime>
#include <QLabel>
#include <QUuid>

class TimeoutScheduling;
class WallClock;

// A label such as "just now" or "15s ago" that keeps itself current: every
// 5 s while the date is under a minute old, then once a minute, and only
// while it is shown.
class RelativeTimeText final : public QLabel {
    Q_OBJECT
public:
    RelativeTimeText(const QDateTime& date, const WallClock& clock, TimeoutScheduling& scheduler,
                     QWidget* parent = nullptr);
    ~RelativeTimeText() override;

    void setDate(const QDateTime& date);
    bool isTicking() const { return m_ticking; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void schedule();

    QDateTime m_date;
    const WallClock& m_clock;
    TimeoutScheduling& m_scheduler;
    const QUuid m_timer = QUuid::createUuid();
    bool m_ticking = false;
};
