#pragma once

#include <string>

// The sleep timer: after so many minutes of the story playing, or at the end of the chapter,
// the sound fades out and the story pauses, its place kept. It counts only while the story
// plays: the time it is held moves the moment on.
class SleepTimer {
public:
    static constexpr int kAtChapterEnd = -1;
    // How long the sound fades out once the timer has run out, before the story pauses.
    static constexpr int kFadeMs = 5000;

    // 0 off, minutes, or kAtChapterEnd.
    int Setting() const;
    bool On() const { return step != 0; }
    // The next setting (off, 15, 30, 45, 60 minutes, the end of the chapter), counted from
    // `fromMs` in the chapter `chapter`; returns it.
    int Next(long long fromMs, const void* chapter);
    void Cancel() { *this = {}; }
    void Postpone(long long heldMs) { dueMs += heldMs; }

    // What a tick of a playing story finds: how loud the fade leaves the sound, in thousandths
    // of the listener's level (1000 before it has run out), and whether it is time to sleep.
    struct Reading {
        int levelPermille = 1000;
        bool asleep = false;
    };
    Reading Read(long long nowMs, const void* chapter) const;

    // What the listener hears as the setting changes: "Sleep timer 15 minutes".
    static std::string Words(int setting);

private:
    int step = 0;                  // 0 is off
    long long dueMs = 0;           // wall time it runs out
    const void* chapter = nullptr; // the chapter whose end it waits for
};
