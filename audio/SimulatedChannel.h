#pragma once

#include "MediaChannel.h"
#include "SoundDevice.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SimulatedChannel;

// A silent sound device whose clock the caller advances. It knows which files decode and how
// long each plays; every channel made from it runs on its one clock. End reports go through
// the poster given here, like the real device's.
class SimulatedAudio : public SoundDevice {
public:
    explicit SimulatedAudio(PostToMainThread post);
    ~SimulatedAudio() override;
    SimulatedAudio(const SimulatedAudio&) = delete;
    SimulatedAudio& operator=(const SimulatedAudio&) = delete;

    // A file at `path` decodes and plays for `milliseconds` (at least 0).
    void SetLength(const std::string& path, int milliseconds);
    // For paths without a length set: the length, or nullopt when the file does not decode.
    // Without it such paths do not decode.
    void SetLengthLookup(std::function<std::optional<int>(const std::string& path)> lookup);

    std::unique_ptr<SimulatedChannel> NewChannel();
    // As a device that cannot be opened, for `why`; nullopt opens it again. Sounds play on
    // silently either way; the change is reported as the next sound starts.
    void RefuseDevice(std::optional<std::string> why);
    void SetHeardReport(HeardReport report) override;
    // Moves every playing channel on by `milliseconds` of wall time (a channel at speed s by
    // s times as much of its file); plays that reach their end stop there and post their end
    // reports.
    void Advance(int milliseconds);

private:
    friend class SimulatedChannel;
    struct Shared {
        PostToMainThread post;
        std::map<std::string, int> lengths;
        std::function<std::optional<int>(const std::string&)> lookup;
        std::vector<SimulatedChannel*> channels; // live channels; each removes itself
        std::optional<std::string> refusal;
        bool heard = true; // as last reported
        SoundDevice::HeardReport report;
    };
    std::shared_ptr<Shared> shared;
};

// A channel of a SimulatedAudio: the MediaChannel contract with the clock in the caller's hand.
class SimulatedChannel : public MediaChannel {
public:
    ~SimulatedChannel() override;
    bool Open(const std::string& path) override;
    bool Play() override;
    void Pause() override;
    void Stop() override;
    ChannelMode Mode() const override { return mode; }
    int Position() const override { return position; }
    void SetPosition(int milliseconds) override;
    void SetVolume(int percent) override;
    int Length() const override { return mode == ChannelMode::NoDevice ? -1 : length; }
    bool SetSpeed(double newSpeed) override;

    // The volume last set, in percent, after clamping; nothing here is made louder or quieter.
    int Volume() const { return volume; }
    double Speed() const { return speed; }
    // The file loaded, "" without a device.
    const std::string& Path() const { return path; }
    // Plays that started sound since construction: a resumed pause does not count.
    int Starts() const { return starts; }

private:
    friend class SimulatedAudio;
    explicit SimulatedChannel(std::shared_ptr<SimulatedAudio::Shared> shared);
    void Advance(int milliseconds);
    void EndPlay();

    std::shared_ptr<SimulatedAudio::Shared> shared;
    // Lets a posted report find out that its channel is gone.
    std::shared_ptr<SimulatedChannel*> self;
    ChannelMode mode = ChannelMode::NoDevice;
    std::string path;
    int length = 0;   // milliseconds
    int position = 0; // milliseconds, 0..length
    int starts = 0;
    int volume = 100; // percent
    double speed = 1.0;
    double carry = 0; // the part of a millisecond of file played beyond `position`
};
