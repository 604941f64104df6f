#include "MainFormUnit.h"

#include <QTimer>

#include <optional>

// One step of the story clock: the player moves the story on while its main track plays.
void TMainForm::TimerClockTimer() {
    player.ClockTick();
}

// The extra tick belongs to the clock: armed only while the clock runs, at the moment the
// player names, and again whenever that may have moved.
void TMainForm::NextTickChanged() {
    if (TimerEventTick == nullptr)
        return;
    const std::optional<int> due = TimerClock->isActive() ? player.NextTickDueMs() : std::nullopt;
    if (due)
        TimerEventTick->start(*due);
    else
        TimerEventTick->stop();
}
