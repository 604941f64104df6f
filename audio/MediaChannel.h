#pragma once

#include <functional>
#include <string>

// What a channel is doing. A channel that failed to open, or never opened, has no device.
enum class ChannelMode { NoDevice, Stopped, Playing, Paused };

// Runs a function on the main thread after the handler that is running now has returned.
// The player posts to Qt's event queue; tests and tools use a ManualEventQueue.
using PostToMainThread = std::function<void(std::function<void()>)>;

// One media-player channel: one file at a time, positions in milliseconds.
//
// Contract shared by every implementation (the real SDL one and the simulated one):
// - Open closes what was open, then loads the file stopped at 0. False (and NoDevice) when the
//   file cannot be decoded. The caller checks that the file exists first.
// - Play plays from the current position; at the end of the file it first rewinds; on a
//   playing channel it does nothing. Each Play that starts sound requests one end report,
//   delivered through the poster when that play ends: naturally, by Stop, by a new Open, or by
//   a failure. False when there is no device.
// - Pause keeps the position; Stop keeps the file loaded and the position where it was.
// - SetPosition moves a loaded channel and leaves it stopped there; ignored without a device.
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
    // Called on the main thread once for each ended play that requested a report.
    void SetEndReport(std::function<void()> report) { endReport = std::move(report); }

protected:
    std::function<void()> endReport;
};
