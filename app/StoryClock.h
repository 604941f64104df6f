#pragma once

#include "PlayerClock.h"

#include <QElapsedTimer>
#include <QObject>

class QTimer;

// The player's clock on Qt's timers: TimerClock every period while the player needs it (a
// story plays, or something is due on it), and TimerEventTick, a single shot armed as the
// player asks, only while TimerClock runs. Both call TimerClockTimer, the one step of the story
// clock. Idle or paused, the window's thread then sleeps rather than wake ten times a second.
class StoryClock : public QObject, public PlayerClock {
public:
    explicit StoryClock(QObject* parent);

    void Start(int periodMs, std::function<void()> tick) override;
    void ArmExtraTick(std::optional<int> inMs) override;
    void NeedPeriod(bool needed) override;
    long long NowMs() const override { return elapsed.elapsed(); }

    void TimerClockTimer();

    QTimer* TimerClock = nullptr;
    QTimer* TimerEventTick = nullptr;

private:
    std::function<void()> tick;
    QElapsedTimer elapsed;
};
