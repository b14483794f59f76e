#include "triggers/timertrigger.h"

#include "model/nodeconfig.h"
#include "platform/wallclock.h"
#include "platform/timeoutscheduling.h"
#include "triggers/triggerservices.h"

TimerTrigger::TimerTrigger(const WorkflowNode& node, const WallClock& clock, TimeoutScheduling& scheduler)
    : m_clock(clock), m_scheduler(scheduler), m_intervalSeconds(intervalFor(node))
{
}

TimerTrigger::~TimerTrigger()
{
    stop();
}

double TimerTrigger::intervalFor(const WorkflowNode& node)
{
    const QString name = nodeconfig::text(node.config(), QStringLiteral("interval"), QStringLiteral("5m"));
    if (name == u"custom")
        return nodeconfig::number(node.config(), QStringLiteral("customSeconds"), 60.0);
    static const QHash<QString, double> table{{QStringLiteral("5s"), 5},    {QStringLiteral("30s"), 30},
                                              {QStringLiteral("1m"), 60},   {QStringLiteral("5m"), 300},
                                              {QStringLiteral("15m"), 900}, {QStringLiteral("1h"), 3600}};
    return table.value(name, 300);
}

void TimerTrigger::start()
{
    if (m_running || !(m_intervalSeconds > 0))
        return;
    m_running = true;
    scheduleTick();
}

void TimerTrigger::stop()
{
    if (!m_running)
        return;
    m_running = false;
    m_scheduler.cancel(m_tickID);
}

void TimerTrigger::scheduleTick()
{
    // Each tick schedules the next one interval later; stop() cancels the
    // pending one, and the trigger's destructor stops it.
    m_scheduler.schedule(m_tickID, m_intervalSeconds, [this] {
        if (!m_running)
            return;
        scheduleTick();
        fire(Payload{{QStringLiteral("timestamp"), PayloadValue::string(payloadTimestamp(m_clock.now()))},
                     {QStringLiteral("interval"), PayloadValue::number(m_intervalSeconds)}});
    });
}
