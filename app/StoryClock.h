#pragma once

#include "PlayerClock.h"

#include <QElapsedTimer>
#include <QObject>

class QTimer;

// The player's clock on Qt's timers: TimerClock every period for the window's whole life, and
// TimerEventTick, a single shot armed as the player asks, only while TimerClock runs. Both call
// TimerClockTimer, the one step of the story clock.
class StoryClock : public QObject, public PlayerClock {
public:
    explicit StoryClock(QObject* parent);

    void Start(int periodMs, std::function<void()> tick) override;
    void ArmExtraTick(std::optional<int> inMs) override;
    long long NowMs() const override { return elapsed.elapsed(); }

    void TimerClockTimer();

    QTimer* TimerClock = nullptr;
    QTimer* TimerEventTick = nullptr;

private:
    std::function<void()> tick;
    QElapsedTimer elapsed;
};
