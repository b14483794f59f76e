#pragma once

#include "model/workflownode.h"
#include "triggers/triggerprotocol.h"

#include <QUuid>

class TimeoutScheduling;
class WallClock;

// Fires a flow every interval ("trigger.schedule"): the first tick one full
// interval after start, then every interval, with the tick time and the
// interval in its payload.
class TimerTrigger final : public TriggerProtocol {
public:
    TimerTrigger(const WorkflowNode& node, const WallClock& clock, TimeoutScheduling& scheduler);
    ~TimerTrigger() override;

    void start() override;
    void stop() override;

    double intervalSeconds() const { return m_intervalSeconds; }
    // "5s" 5, "30s" 30, "1m" 60, "5m" 300, "15m" 900, "1h" 3600, else 300;
    // "custom" takes "customSeconds" (60 when missing or not a number).
    static double intervalFor(const WorkflowNode& node);

private:
    void scheduleTick();

    const WallClock& m_clock;
    TimeoutScheduling& m_scheduler;
    const double m_intervalSeconds;
    const QUuid m_tickID = QUuid::createUuid();
    bool m_running = false;
};
