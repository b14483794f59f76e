#include "ui/runs/relativetimetext.h"

#include "platform/timeoutscheduling.h"
#include "platform/wallclock.h"
#include "ui/runs-model/relativetime.h"

RelativeTimeText::RelativeTimeText(const QDateTime& date, const WallClock& clock, TimeoutScheduling& scheduler,
                                   QWidget* parent)
    : QLabel(parent), m_date(date), m_clock(clock), m_scheduler(scheduler)
{
    setTextFormat(Qt::PlainText);
    refresh();
}

RelativeTimeText::~RelativeTimeText()
{
    if (m_ticking)
        m_scheduler.cancel(m_timer);
}

void RelativeTimeText::setDate(const QDateTime& date)
{
    m_date = date;
    refresh();
    if (m_ticking)
        schedule();
}

static double secondsSince(const QDateTime& date, const QDateTime& now)
{
    return double(date.msecsTo(now)) / 1000.0;
}

void RelativeTimeText::refresh()
{
    setText(relativeTimeLabel(secondsSince(m_date, m_clock.now())));
}

void RelativeTimeText::schedule()
{
    m_ticking = true;
    const double period = relativeTimeRefreshPeriod(secondsSince(m_date, m_clock.now()));
    m_scheduler.schedule(m_timer, period, [this] {
        refresh();
        schedule();
    });
}

void RelativeTimeText::showEvent(QShowEvent* event)
{
    QLabel::showEvent(event);
    refresh();
    schedule();
}

void RelativeTimeText::hideEvent(QHideEvent* event)
{
    QLabel::hideEvent(event);
    m_scheduler.cancel(m_timer);
    m_ticking = false;
}
