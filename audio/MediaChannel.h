#pragma once

#include <functional>
#include <string>

// What a channel is doing. A channel that failed to open, or never opened, has no device.
enum class ChannelMode { NoDevice, Stopped, Playing, Paused };

// Runs a function on the main thread after the handler that is running now has returned.
// Must be safe to call from any thread: the real channels call it on the audio thread.
// The player posts to Qt's event queue; tests and tools use a ManualEventQueue.
using PostToMainThread = std::function<void(std::function<void()>)>;

// One media-player channel: one file at a time, positions in milliseconds.
// All members are called on the main thread.
//
// Contract shared by every implementation (the real SDL one and the simulated one):
// - Open closes what was open (a play in progress reports its end), then loads the file stopped
//   at 0. False, and NoDevice, when the file cannot be opened or decoded. The caller checks that
//   the file exists first.
// - Play plays from the current position; at the end of the file it first rewinds; on a
//   playing channel it does nothing; on a paused one it resumes. Each play that starts sound
//   ends with one end report, posted when that play ends: naturally, by Stop, by a seek, by a
//   new Open, or by a failure to start. Pause does not end a play. False only without a device.
// - Pause pauses a playing channel and keeps the position; otherwise it does nothing.
// - Stop keeps the file loaded and the position where it was.
// - SetPosition moves a loaded channel and leaves it stopped there (a play in progress reports
//   its end). A position outside 0..length is refused and changes nothing; so is any position
//   without a device.
// - At its natural end a play leaves the channel stopped with the position at the end.
// - SetVolume sets the loudness of everything the channel plays from now on, a play in progress
//   included, in percent of full scale: 0 is silent, 100 (the default) unchanged; values
//   outside 0..100 are clamped. The volume belongs to the channel, not to the file: it holds
//   across Open, Stop and a failed open, and may be set before anything is opened.
// - Length is the loaded file's length in ms: the end that SetPosition accepts and a natural
//   end stops at. -1 without a device, or when the decoder cannot tell.
// - SetSpeed plays faster or slower with the pitch kept: 1.0 as recorded, 2.0 twice as fast.
//   Like the volume it belongs to the channel (it holds across Open, Stop and a failed open,
//   may be set before anything is opened) and applies to a play in progress at once, without a
//   gap. Position, Length and SetPosition stay in milliseconds of the file whatever the speed,
//   and a play's end report comes when the file's end is reached. A channel that can change
//   speed takes any speed from kSlowest to kFastest; outside that, false and nothing changes.
//   A channel that plays only as recorded keeps this default: true for 1.0, false otherwise.
// - Hush, after a Pause or Stop the listener asked for, drops what the sound device still holds
//   of the channel's sound unheard, so that it is heard to stop at once; a later play goes on
//   from the position as usual. A channel whose device holds nothing keeps this default.
class MediaChannel {
public:
    virtual ~MediaChannel() = default;
    virtual bool Open(const std::string& path) = 0;
    virtual bool Play() = 0;
    virtual void Pause() = 0;
    virtual void Stop() = 0;
    virtual ChannelMode Mode() const = 0;
    virtual int Position() const = 0;
    virtual void SetPosition(int milliseconds) = 0;
    virtual void SetVolume(int percent) = 0;
    virtual int Length() const = 0;
    virtual bool SetSpeed(double speed) { return speed == 1.0; }
    virtual void Hush() {}
    static constexpr double kSlowest = 0.5;
    static constexpr double kFastest = 3.0;
    // Called on the main thread, through the poster, once for each play that ended. Read when
    // the report is delivered, so a report already posted reaches the function set last.
    void SetEndReport(std::function<void()> report) { endReport = std::move(report); }

protected:
    void ReportEnd() const {
        if (endReport)
            endReport();
    }
    std::function<void()> endReport;
};
