/*
 * Steps the sleep timer through its settings and reads, per tick, how far its fade has gone: Next
 * stamps the due time and chapter that Read compares against, and Words speaks a setting.
 */
#include "SleepTimer.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr int kSteps[] = {0, 15, 30, 45, 60, SleepTimer::kAtChapterEnd};
constexpr int kStepCount = static_cast<int>(std::size(kSteps));

} // namespace

int SleepTimer::Setting() const {
    return kSteps[step];
}

int SleepTimer::Next(long long fromMs, const void* inChapter) {
    step = (step + 1) % kStepCount;
    // The chapter-end setting, -1, is clamped to 0 minutes, so dueMs is just fromMs; 30 minutes
    // from 1000 ms gives 1801000.
    dueMs = fromMs + std::max(0, Setting()) * 60000LL;
    chapter = inChapter;
    return Setting();
}

SleepTimer::Reading SleepTimer::Read(long long nowMs, const void* nowChapter) const {
    Reading reading;
    if (step == 0)
        return reading;
    if (Setting() == kAtChapterEnd) {
        // The chapter's own end is its fade: the next one is held at its start.
        reading.asleep = nowChapter != chapter;
        return reading;
    }
    if (nowMs < dueMs)
        return reading;
    const long long left = dueMs + kFadeMs - nowMs;
    reading.asleep = left <= 0;
    // Here left runs from 5000 down to 1 over the fade: 2500 left gives 500 permille.
    reading.levelPermille = reading.asleep ? 0 : static_cast<int>(1000 * left / kFadeMs);
    return reading;
}

std::string SleepTimer::Words(int setting) {
    if (setting == 0)
        return "Sleep timer off";
    if (setting == kAtChapterEnd)
        return "Sleep timer at the end of this chapter";
    std::string words = "Sleep timer ";
    words += std::to_string(setting);
    words += " minutes";
    return words;
}
