#include "StoryClock.h"

#include <QTimer>

StoryClock::StoryClock(QObject* parent) : QObject(parent) {
    elapsed.start();
    TimerClock = new QTimer(this);
    TimerClock->setObjectName("TimerClock");
    // Qt's default coarse timer may fire up to 5 % late; events are already up to one period
    // late by design, and should not be later than that.
    TimerClock->setTimerType(Qt::PreciseTimer);
    connect(TimerClock, &QTimer::timeout, this, [this] { TimerClockTimer(); });

    TimerEventTick = new QTimer(this);
    TimerEventTick->setObjectName("TimerEventTick");
    TimerEventTick->setSingleShot(true);
    TimerEventTick->setTimerType(Qt::PreciseTimer);
    connect(TimerEventTick, &QTimer::timeout, this, [this] { TimerClockTimer(); });
}

void StoryClock::Start(int periodMs, std::function<void()> onTick) {
    tick = std::move(onTick);
    TimerClock->setInterval(periodMs);
    TimerClock->start();
}

void StoryClock::NeedPeriod(bool needed) {
    if (needed == TimerClock->isActive() || !tick)
        return;
    if (needed)
        TimerClock->start();
    else
        TimerClock->stop();
}

// The extra tick belongs to the clock: armed only while the clock runs.
void StoryClock::ArmExtraTick(std::optional<int> inMs) {
    if (inMs && TimerClock->isActive())
        TimerEventTick->start(*inMs);
    else
        TimerEventTick->stop();
}

void StoryClock::TimerClockTimer() {
    if (tick)
        tick();
}
