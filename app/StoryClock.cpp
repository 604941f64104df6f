#include "MainFormUnit.h"

// One step of the story clock: the player moves the story on while its main track plays.
void TMainForm::TimerClockTimer() {
    player.ClockTick();
}
